#include "main/raise_window.hpp"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace brelmora {
namespace {
// Raises queued to the event loop and not yet carried out, by window. A page that asks again
// and again must not fill the loop's queue with the same three operations.
std::mutex raises_mutex;
std::set<std::pair<std::string, std::uint64_t>> raises_on_their_way;
}  // namespace

void raise_window(const shell::ApplicationHandle& app, std::string_view label) {
  if (const auto window = app.get_window(label)) raise_window(*window);
}

void raise_window(const shell::Window& window) {
  const auto key = std::pair(window.label(), window.generation());
  {
    std::lock_guard lock(raises_mutex);
    if (!raises_on_their_way.insert(key).second) return;  // merged with the one on its way
  }
  (void)window.send_window_operation(shell::WindowOperation::unminimize());
  (void)window.send_window_operation(shell::WindowOperation::show());
  (void)window.send_window_operation(shell::WindowOperation::set_focus());
  // Answered after the three, as the loop takes its tasks in order (at once on the loop).
  (void)window.current_monitor();
  std::lock_guard lock(raises_mutex);
  raises_on_their_way.erase(key);
}

}  // namespace brelmora
