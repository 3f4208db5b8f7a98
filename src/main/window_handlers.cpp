#include "main/window_handlers.hpp"

#include "main/raise_window.hpp"
#include "shell/core/log.hpp"

namespace brelmora {

void on_second_instance(const shell::ApplicationHandle& app, std::vector<std::string>,
                        std::string) {
  shell::log_line("🚫 Tentative d'ouverture d'une seconde instance détectée");
  if (!app.get_window("main")) return;
  raise_window(app, "main");
  shell::log_line("✅ Fenêtre principale ramenée au premier plan");
}

void handle_window_event(const shell::Window& window, shell::WindowEvent& event) {
  if (event.kind() != shell::WindowEventKind::CloseRequested || window.label() != "main") return;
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
