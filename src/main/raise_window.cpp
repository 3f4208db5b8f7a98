#include "main/raise_window.hpp"

namespace brelmora {

void raise_window(const shell::ApplicationHandle& app, std::string_view label) {
  const auto window = app.get_window(label);
  if (!window) return;
  (void)window->send_window_operation(shell::WindowOperation::unminimize());
  (void)window->send_window_operation(shell::WindowOperation::show());
  (void)window->send_window_operation(shell::WindowOperation::set_focus());
}

}  // namespace brelmora
