#include "commands/raise_window.hpp"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "shell/core/log.hpp"

namespace brelmora {
namespace {
// Sequences queued to the event loop and not yet carried out, by window. A page that asks again
// and again must not fill the loop's queue with the same operations.
std::mutex sequences_mutex;
std::set<std::tuple<std::string, std::uint64_t, std::string>> sequences_on_their_way;
}  // namespace

void raise_window(const shell::ApplicationHandle& app, std::string_view label) {
  if (const auto window = app.get_window(label)) raise_window(*window);
}

void send_merged(const shell::Window& window, std::string_view what,
                 std::initializer_list<shell::WindowOperation> ops) {
  const auto key = std::tuple(window.label(), window.generation(), std::string(what));
  {
    std::lock_guard lock(sequences_mutex);
    if (!sequences_on_their_way.insert(key).second) return;  // merged with the one on its way
  }
  const std::string sequence = "Séquence " + std::string(what) + " de la fenêtre " + window.label();
  // The window went or the loop ended: the rest of the sequence would fail the same way.
  shell::Result<void> sent;
  for (const auto& op : ops) {
    sent = window.send_window_operation(op);
    if (!sent) break;
  }
  shell::log_if_failed(sequence + " interrompue", sent);
  // Answered after them, as the loop takes its tasks in order (at once on the loop).
  if (sent) shell::log_if_failed(sequence + " non attendue", window.current_monitor());
  std::lock_guard lock(sequences_mutex);
  sequences_on_their_way.erase(key);
}

void raise_window(const shell::Window& window) {
  send_merged(window, "raise",
              {shell::WindowOperation::unminimize(), shell::WindowOperation::show(),
               shell::WindowOperation::set_focus()});
}

}  // namespace brelmora
