#include <cstdint>
#include <string>
#include <string_view>

#include "commands/commands.hpp"
#include "commands/names.hpp"
#include "commands/raise_window.hpp"
#include "shell/core/log.hpp"

namespace brelmora {
namespace {

// The prompt that asked, not a later one that took its label after it closed; asked from any
// other window, the prompt open now. Closed before the answer's event goes out: the main page's
// handler runs in the web process the prompt shares, and the window must not wait for it.
void close_prompt(const shell::ApplicationHandle& app, const shell::PageCommand& command) {
  const auto prompt = command.origin().window == labels::kPrompt ? app.calling_window(command)
                                                                 : app.get_window(labels::kPrompt);
  if (prompt) {
    shell::log_if_failed("Fenêtre prompt non fermée",
                         prompt->send_window_operation(shell::WindowOperation::close()));
  }
}

// An event that could not go out is neither logged as sent nor answered as done.
bool emitted(const shell::ApplicationHandle& app, shell::PageCommand& command,
             const std::string& name, const shell::Json& payload) {
  auto sent = app.emit_event(name, payload);
  if (sent) return true;
  shell::log_failure("Événement " + name + " non émis", sent.error());
  command.reject(sent.error().text());
  return false;
}

void launch_exercise(const shell::ApplicationHandle& app, shell::PageCommand& command,
                     std::string_view event, std::string_view word) {
  const std::string name(event);
  close_prompt(app, command);
  if (app.get_window(labels::kMain)) {
    raise_window(app, labels::kMain);
    if (!emitted(app, command, name, nullptr)) return;
    shell::log_line("Événement " + name + " émis vers fenêtre principale");
  } else {
    if (!emitted(app, command, name, nullptr)) return;
    shell::log_line("Événement " + name + " émis globalement");
  }
  shell::log_line("Exercice " + std::string(word) + " lancé et fenêtre principale au premier plan");
  command.resolve(nullptr);
}

// The same bound the settings put on the interval.
constexpr std::uint64_t kMaxSnoozeMinutes = 120;
// A status longer than this is cut in the log line (the event carries it whole).
constexpr std::size_t kMaxLoggedStatusBytes = 200;

// Control characters would break the one-line log; each shows as U+FFFD. A long text is cut at
// a character boundary and ends with "…".
std::string one_line(std::string_view text) {
  bool cut = false;
  if (text.size() > kMaxLoggedStatusBytes) {
    std::size_t end = kMaxLoggedStatusBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text = text.substr(0, end);
    cut = true;
  }
  std::string out;
  out.reserve(text.size() + 3);
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      out += "\xEF\xBF\xBD";
    } else {
      out += c;
    }
  }
  if (cut) out += "\xE2\x80\xA6";
  return out;
}

}  // namespace

void launch_eyes_exercise_command(const shell::ApplicationHandle& app,
                                  shell::PageCommand& command) {
  launch_exercise(app, command, events::kStartEyesExercise, "yeux");
}

void launch_breathing_exercise_command(const shell::ApplicationHandle& app,
                                       shell::PageCommand& command) {
  launch_exercise(app, command, events::kStartBreathingExercise, "respiration");
}

void launch_mobility_exercise_command(const shell::ApplicationHandle& app,
                                      shell::PageCommand& command) {
  launch_exercise(app, command, events::kStartMobilityExercise, "mobilité");
}

void snooze_prompt_command(const shell::ApplicationHandle& app, shell::PageCommand& command) {
  const auto minutes = shell::decode_u64_arg(command, "minutes");
  if (!minutes) return command.reject(minutes.error().text());
  if (*minutes > kMaxSnoozeMinutes) {
    return command.reject("invalid args `minutes` for command `snooze_prompt`: expected at most " +
                          std::to_string(kMaxSnoozeMinutes) + " minutes, found the integer " +
                          std::to_string(*minutes));
  }
  close_prompt(app, command);
  if (!emitted(app, command, std::string(events::kSnoozeTimer), shell::Json(*minutes))) return;
  shell::log_line("Snooze de " + std::to_string(*minutes) + " minutes");
  command.resolve(nullptr);
}

void record_checkin_command(const shell::ApplicationHandle& app, shell::PageCommand& command) {
  const auto status = shell::decode_string_arg(command, "status");
  if (!status) return command.reject(status.error().text());
  close_prompt(app, command);
  if (!emitted(app, command, std::string(events::kRecordCheckin), shell::Json(*status))) return;
  shell::log_line("Check-in enregistré: " + one_line(*status));
  command.resolve(nullptr);
}

}  // namespace brelmora
