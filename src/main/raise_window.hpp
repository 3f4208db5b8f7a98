#pragma once
#include <string_view>

#include "shell/core/application.hpp"

namespace brelmora {
// Un-minimises, shows and focuses the window, each step's failure ignored; nothing when the
// window does not exist. Logs nothing.
void raise_window(const shell::ApplicationHandle& app, std::string_view label);
// The same for that one window: nothing once it is gone, even if another took its label.
void raise_window(const shell::Window& window);
}  // namespace brelmora
