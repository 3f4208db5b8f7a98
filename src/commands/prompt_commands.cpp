#include <chrono>
#include <mutex>

#include "commands/commands.hpp"
#include "commands/names.hpp"
#include "commands/raise_window.hpp"
#include "shell/core/async.hpp"
#include "shell/core/log.hpp"
#include "shell/core/number_format.hpp"

namespace brelmora {
namespace {
constexpr double kWidth = 420, kHeight = 520, kRightMargin = 20, kDockHeight = 60,
                 kBottomMargin = 20;

// Above the other windows (it is kept above) but without the keyboard: the user may be typing
// elsewhere, and a key meant there must never answer the prompt. A click on it gives it focus.
void bring_forward(const shell::Window& window) {
  send_merged(window, "bring forward",
              {shell::WindowOperation::unminimize(), shell::WindowOperation::show()});
}
}  // namespace

void place_prompt_window(const shell::Window& window, const shell::Monitor& monitor) {
  using shell::format_shortest;
  const double lw = monitor.width / monitor.scale_factor;
  const double lh = monitor.height / monitor.scale_factor;
  // From the monitor's size alone, as desktop coordinates (its origin is not added).
  const double x = (lw - kWidth) - kRightMargin;
  const double y = ((lh - kHeight) - kDockHeight) - kBottomMargin;
  shell::log_line("Écran: " + format_shortest(lw) + "x" + format_shortest(lh));
  // The line says what the display does with the position.
  const auto placement = window.placement().value_or(shell::WindowPlacement::Position);
  const std::string dock = " avec dock_height=" + format_shortest(kDockHeight);
  switch (placement) {
    case shell::WindowPlacement::Position:
      shell::log_line("Positionnement fenêtre: (" + format_shortest(x) + ", " + format_shortest(y) +
                      ")" + dock);
      break;
    case shell::WindowPlacement::Anchor:
      shell::log_line("Ancrage fenêtre: en bas à droite, marges (" +
                      format_shortest(lw - x - kWidth) + ", " + format_shortest(lh - y - kHeight) +
                      ")" + dock);
      break;
    case shell::WindowPlacement::None:
      shell::log_line("Positionnement fenêtre impossible sur cet affichage: (" +
                      format_shortest(x) + ", " + format_shortest(y) + ") non appliqué");
      return;
  }
  shell::log_if_failed("Fenêtre prompt non déplacée",
                       window.send_window_operation(shell::WindowOperation::set_position(x, y)));
}

shell::Result<void> show_prompt_window(const shell::ApplicationHandle& app) {
  // Requests come from several threads at once: the look-up and the registration are one step,
  // or two requests that both find no prompt would make one and fail the other.
  static std::mutex one_at_a_time;
  std::unique_lock lock(one_at_a_time);
  if (const auto open = app.get_window(labels::kPrompt)) {
    lock.unlock();
    bring_forward(*open);
    return {};
  }
  auto window = app.window_builder(std::string(labels::kPrompt), "index.html#/prompt")
                    .title("Brelmora - Pause bien-être")
                    .inner_size(kWidth, kHeight)
                    .resizable(false)
                    .visible(false)
                    .transparent(true)
                    .decorations(false)
                    .always_on_top(true)
                    .overlay(true)
                    .focused(false)
                    .build();
  lock.unlock();
  if (!window) return std::unexpected(window.error());
  shell::sleep_thread(std::chrono::milliseconds(200));
  // Off the loop thread the creation was only queued: it may have failed since.
  if (auto created = window->created(); !created) return std::unexpected(created.error());
  if (auto monitor = window->current_monitor(); monitor && *monitor) {
    place_prompt_window(*window, **monitor);
  }
  bring_forward(*window);
  shell::log_line("✅ Fenêtre prompt créée et positionnée");
  return {};
}

void show_prompt_window_command(const shell::ApplicationHandle& app, shell::PageCommand& command) {
  auto shown = show_prompt_window(app);
  if (!shown) return command.reject(shown.error().text());
  command.resolve(nullptr);
}

}  // namespace brelmora
