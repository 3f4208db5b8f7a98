#include "main/window_handlers.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "commands/names.hpp"
#include "commands/raise_window.hpp"
#include "shell/core/log.hpp"
#include "tray/tray.hpp"

namespace brelmora {
namespace {

constexpr std::string_view kActionPrefix = "--action=";
constexpr std::array<std::string_view, 3> kLauncherActions{
    tray_entries::kShow, tray_entries::kTestNotification, tray_entries::kQuit};
constexpr std::size_t kShownActionBytes = 64;

// What the log shows of an unknown action: no control characters, cut on a character boundary.
std::string shown_text(std::string_view text) {
  std::size_t end = std::min(text.size(), kShownActionBytes);
  while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  std::string shown(text.substr(0, end));
  std::ranges::replace_if(
      shown, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
  return end < text.size() ? shown + "…" : shown;
}

struct LauncherAction {
  std::string value;
  bool known = false;
};

// The desktop entry's actions start the program with "--action=<tray menu id>". One such
// argument with a known id is an action; anything else that looks like one is refused.
std::optional<LauncherAction> launcher_action(const std::vector<std::string>& args) {
  std::optional<LauncherAction> found;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!args[i].starts_with(kActionPrefix)) continue;
    if (found) return LauncherAction{"(plusieurs actions)", false};
    const std::string value = args[i].substr(kActionPrefix.size());
    found =
        LauncherAction{value, std::ranges::find(kLauncherActions, value) != kLauncherActions.end()};
  }
  return found;
}

}  // namespace

void on_second_instance(const shell::ApplicationHandle& app, const std::vector<std::string>& args,
                        const std::string& /*cwd*/) {
  shell::log_line("🚫 Tentative d'ouverture d'une seconde instance détectée");
  if (const auto action = launcher_action(args)) {
    if (action->known) {
      shell::log_line("🚀 Action du lanceur: " + action->value);
      if (action->value != tray_entries::kShow) {
        // What the tray menu's entry does, its log lines included.
        handle_tray_menu_event(app, shell::TrayMenuEvent{action->value});
        return;
      }
      if (!app.get_window(labels::kMain)) return;
      raise_window(app, labels::kMain);
      shell::log_line("✅ Fenêtre principale réouverte depuis le lanceur");
      return;
    }
    // Taken as a plain second start.
    shell::log_line("⚠️ Action du lanceur inconnue, ignorée: " + shown_text(action->value));
  }
  if (!app.get_window(labels::kMain)) return;
  raise_window(app, labels::kMain);
  shell::log_line("✅ Fenêtre principale ramenée au premier plan");
}

bool first_start_goes_on(const std::vector<std::string>& args) {
  const auto action = launcher_action(args);
  if (!action || !action->known || action->value != tray_entries::kQuit) return true;
  shell::log_line("🚀 Action du lanceur: quit, aucune instance en cours");
  return false;
}

void handle_window_event(const shell::Window& window, shell::WindowEvent& event) {
  if (event.kind() != shell::WindowEventKind::CloseRequested || window.label() != labels::kMain)
    return;
  // Hidden, "main" comes back only through the tray icon: where no notification area shows
  // it, the window is minimised instead, so the program stays reachable. Either way it stays; a
  // step that fails is said, so the close is not lost unseen.
  const bool reachable = window.app().tray().reachable();
  if (auto done = window.send_window_operation(reachable ? shell::WindowOperation::hide()
                                                         : shell::WindowOperation::minimize());
      !done) {
    shell::log_line("⚠️ Fenêtre principale non masquée : " + done.error().text());
  }
  event.prevent_close();
}

}  // namespace brelmora
