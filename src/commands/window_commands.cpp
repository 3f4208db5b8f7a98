/*
 * Two page commands that bring a window forward. show_main_command shows and focuses an existing
 * "main", logging each failed step, and answers null whether or not the window exists.
 * show_toast_command reuses the toast window or first builds it hidden, undecorated, 320 by 120
 * and above others, then raises it.
 */
#include "commands/commands.hpp"
#include "commands/names.hpp"
#include "commands/raise_window.hpp"
#include "shell/core/log.hpp"

namespace brelmora {

void show_main_command(const shell::ApplicationHandle& app, shell::PageCommand& command) {
  // Show and focus only: a minimised "main" stays minimised.
  if (const auto main = app.get_window(labels::kMain)) {
    shell::log_if_failed("Fenêtre principale non affichée",
                         main->send_window_operation(shell::WindowOperation::show()));
    shell::log_if_failed("Fenêtre principale non activée",
                         main->send_window_operation(shell::WindowOperation::set_focus()));
  }
  command.resolve(nullptr);
}

void show_toast_command(const shell::ApplicationHandle& app, shell::PageCommand& command) {
  auto toast = app.get_window(labels::kToast);
  if (!toast) {
    auto window = app.window_builder(std::string(labels::kToast), "index.html#/toast")
                      .title("Brelmora")
                      .inner_size(320, 120)
                      .resizable(false)
                      .visible(false)
                      .decorations(false)
                      .always_on_top(true)
                      .build();
    if (!window) return command.reject(window.error().text());
    // Off the loop thread the creation was only queued: it may have failed since.
    if (auto created = window->created(); !created) return command.reject(created.error().text());
    toast = std::move(*window);
  }
  // The toast is built invisible, so this raise, which un-minimises, shows and focuses, is what
  // first puts it on screen; a raise already on its way for it absorbs this one.
  raise_window(*toast);
  command.resolve(nullptr);
}

}  // namespace brelmora
