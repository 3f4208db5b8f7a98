#pragma once
#include <string_view>

namespace shell::gtk {
// Shows `message` in a modal error dialog and returns once it is closed; does nothing when no
// display can be opened.
void show_fatal_dialog(std::string_view message);
}  // namespace shell::gtk
