/*
 * Reacts to tray input on the application. A left click on the icon, and the "show" menu entry,
 * raise the main window only if it still exists. The prompt entry opens the prompt window and logs
 * the outcome, and quit exits with code 0; other menu ids are ignored.
 */
#include "commands/commands.hpp"
#include "commands/names.hpp"
#include "commands/raise_window.hpp"
#include "shell/core/async.hpp"
#include "shell/core/log.hpp"
#include "tray/tray.hpp"

namespace brelmora {

void handle_tray_icon_event(const shell::ApplicationHandle& app,
                            const shell::TrayIconEvent& event) {
  // Press and release alike.
  if (event.kind != shell::TrayIconEvent::Kind::Click || event.button != shell::MouseButton::Left) {
    return;
  }
  shell::log_line("🖱️ Clic gauche sur l'icône du tray");
  if (!app.get_window(labels::kMain)) return;
  raise_window(app, labels::kMain);
  shell::log_line("✅ Fenêtre principale réouverte depuis clic tray");
}

void handle_tray_menu_event(const shell::ApplicationHandle& app,
                            const shell::TrayMenuEvent& event) {
  if (event.id == tray_entries::kTestNotification) {
    // The handle is copied so the task works on its own copy.
    const shell::ApplicationHandle handle = app;
    shell::Result<void> shown;
    // On the loop thread itself: the loop stands still meanwhile, the 200 ms pause included.
    shell::run_to_completion([&] { shown = show_prompt_window(handle); });
    // A failure is only logged; the tray keeps working.
    if (shown) {
      shell::log_line("Fenêtre prompt ouverte avec succès");
    } else {
      shell::log_line("Erreur lors de l'ouverture du prompt: " + shown.error().text());
    }
  } else if (event.id == tray_entries::kShow) {
    shell::log_line("🖱️ Clic sur 'Afficher l'app' dans le menu tray");
    if (!app.get_window(labels::kMain)) return;
    raise_window(app, labels::kMain);
    shell::log_line("✅ Fenêtre principale réouverte depuis le tray");
  } else if (event.id == tray_entries::kQuit) {
    // Ends the application with exit code 0.
    app.exit_application(0);
  }
}

}  // namespace brelmora
