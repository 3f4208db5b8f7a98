#include "main/dispatch_page_command.hpp"

#include <array>
#include <memory>
#include <string_view>

#include "commands/commands.hpp"
#include "shell/core/async.hpp"

namespace brelmora {
namespace {

struct Entry {
  std::string_view name;
  CommandBody body;
};

// By name length, as the matching compares the length first.
constexpr std::array<Entry, 10> kCommands{{
    {"show_main", &show_main_command},
    {"show_toast", &show_toast_command},
    {"snooze_prompt", &snooze_prompt_command},
    {"record_checkin", &record_checkin_command},
    {"storage_status", &storage_status_command},
    {"show_prompt_window", &show_prompt_window_command},
    {"launch_eyes_exercise", &launch_eyes_exercise_command},
    {"send_test_notification", &send_test_notification_command},
    {"launch_mobility_exercise", &launch_mobility_exercise_command},
    {"launch_breathing_exercise", &launch_breathing_exercise_command},
}};

CommandBody find_command(std::string_view name) {
  if (name.size() < 9 || name.size() > 25) return nullptr;
  for (const Entry& e : kCommands) {
    if (e.name.size() == name.size() && e.name == name) return e.body;
  }
  return nullptr;
}

}  // namespace

bool dispatch_page_command(const shell::ApplicationHandle& app, shell::PageCommand&& command) {
  const CommandBody body = find_command(command.name());
  if (body == nullptr) return false;
  // The task owns the request (its arguments and answer slots) from here on.
  auto request = std::make_shared<shell::PageCommand>(std::move(command));
  shell::spawn_task([app, body, request] { body(app, *request); });
  return true;
}

}  // namespace brelmora
