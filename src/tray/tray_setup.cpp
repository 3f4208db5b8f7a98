/*
 * Builds the tray's menu and icon and connects their events to the handlers. The menu is assembled
 * first, and any entry or append failure returns before an icon exists. The icon image is decoded
 * next, and handlers reach the application only through a weak handle. run_setup feeds the
 * embedded PNG through this path and prefixes any error.
 */
#include "commands/names.hpp"
#include "shell/assets/png_decode.hpp"
#include "shell/core/fatal.hpp"
#include "shell/core/log.hpp"
#include "shell/core/tray_builder.hpp"
#include "tray/tray.hpp"

namespace brelmora {

shell::Result<void> run_setup(const shell::ApplicationHandle& app) {
  auto built = setup_tray(app, tray_icon_png());
  if (!built) return shell::fail("tray set-up failed: " + built.error().text());
  return {};
}

shell::Result<void> setup_tray(const shell::ApplicationHandle& app,
                               std::span<const unsigned char> icon_png) {
  shell::TrayMenu menu;
  struct Line {
    std::string_view id;  // none: a separator
    const char* text;
  };
  // The list order is the menu order; an empty id makes a separator and its text is unused.
  for (const auto& [id, text] : {Line{tray_entries::kShow, "Afficher l'app"}, Line{"", ""},
                                 Line{tray_entries::kTestNotification, "Tester Prompt"},
                                 Line{tray_entries::kQuit, "Quitter"}}) {
    shell::Result<shell::TrayMenuEntry> entry =
        id.empty() ? shell::TrayMenu::separator() : shell::TrayMenu::item(std::string(id), text);
    // The first failing entry or append is returned as is and no icon is built.
    if (!entry) return std::unexpected(entry.error());
    if (auto appended = menu.append(std::move(*entry)); !appended) return appended;
  }

  shell::TrayIconBuilder builder;
  auto image = shell::decode_png_rgba(icon_png);
  // A PNG that does not decode ends the process rather than returning an error.
  if (!image) shell::fatal_exit("Impossible de charger l'icône du tray: " + image.error().text());
  // Pixels that make no icon leave the icon without an image.
  if (!builder.icon(std::move(*image))) shell::log_line("⚠️ Icône du tray sans image");
  // The tray service lives inside the application: its handlers must not keep it alive.
  const shell::WeakApplicationHandle weak = app.weak();
  builder.tooltip("Brelmora")
      .menu(menu)
      .on_icon_event([weak](const shell::TrayIconEvent& e) {
        // Events arriving after the application is gone are dropped.
        if (auto live = weak.lock()) handle_tray_icon_event(*live, e);
      })
      .on_menu_event([weak](const shell::TrayMenuEvent& e) {
        if (auto live = weak.lock()) handle_tray_menu_event(*live, e);
      });
  // The builder's result becomes the result of the whole set-up.
  return builder.build(app);
}

}  // namespace brelmora
