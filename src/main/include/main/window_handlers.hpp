#pragma once
#include <string>
#include <vector>

#include "shell/core/application.hpp"

namespace brelmora {
// A later start handed its arguments and folder over. "--action=<id>" of the desktop entry's
// actions does what the tray menu entry <id> does; otherwise "main" comes back.
void on_second_instance(const shell::ApplicationHandle& app, const std::vector<std::string>& args,
                        const std::string& cwd);
// A start with no instance running: false for the desktop entry's "Quitter", which then has
// nothing to end (the start ends at once instead of starting the program).
bool first_start_goes_on(const std::vector<std::string>& args);
// Closing "main" hides it; every other window closes as usual.
void handle_window_event(const shell::Window& window, shell::WindowEvent& event);
}  // namespace brelmora
