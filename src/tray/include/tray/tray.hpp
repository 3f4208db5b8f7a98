#pragma once
// The notification-area icon, its menu and their handlers.
#include <span>

#include "shell/base/error.hpp"
#include "shell/core/application.hpp"

namespace brelmora {

// The set-up step: builds the icon and its menu; a failure fails the start.
shell::Result<void> run_setup(const shell::ApplicationHandle& app);
// Builds the menu and the icon from a PNG file. An undecodable image ends the process (101).
shell::Result<void> setup_tray(const shell::ApplicationHandle& app,
                               std::span<const unsigned char> icon_png);
void handle_tray_icon_event(const shell::ApplicationHandle& app, const shell::TrayIconEvent& event);
void handle_tray_menu_event(const shell::ApplicationHandle& app, const shell::TrayMenuEvent& event);

// The tray icon linked into the executable.
std::span<const unsigned char> tray_icon_png();

}  // namespace brelmora
