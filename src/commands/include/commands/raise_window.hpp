#pragma once
#include <initializer_list>
#include <string_view>

#include "shell/core/application.hpp"

namespace brelmora {
// Un-minimises, shows and focuses the window, each step's failure ignored; nothing when the
// window does not exist. Logs nothing.
void raise_window(const shell::ApplicationHandle& app, std::string_view label);
// The same for that one window: nothing once it is gone, even if another took its label.
void raise_window(const shell::Window& window);
// Sends `ops` to the window, unless the same sequence (`what`) for it is still on its way to
// the event loop: then this one is merged with it. Returns once they are carried out.
void send_merged(const shell::Window& window, std::string_view what,
                 std::initializer_list<shell::WindowOperation> ops);
}  // namespace brelmora
