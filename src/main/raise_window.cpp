#include "main/raise_window.hpp"

namespace brelmora {

void raise_window(const shell::ApplicationHandle& app, std::string_view label) {
  if (const auto window = app.get_window(label)) raise_window(*window);
}

void raise_window(const shell::Window& window) {
  (void)window.send_window_operation(shell::WindowOperation::unminimize());
  (void)window.send_window_operation(shell::WindowOperation::show());
  (void)window.send_window_operation(shell::WindowOperation::set_focus());
}

}  // namespace brelmora
