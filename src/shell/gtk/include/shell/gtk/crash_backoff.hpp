#pragma once
// When a web view's process ends, how long to wait before its page is loaded again, and when to
// stop: a process that dies as it starts must not be restarted in a tight loop. No GTK here.
#include <chrono>
#include <deque>
#include <optional>

namespace shell::gtk {

class CrashBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirstDelay{1000};
  static constexpr std::chrono::milliseconds kLongestDelay{8000};
  static constexpr std::chrono::seconds kWindow{60};
  static constexpr std::size_t kMostCrashes = 5;  // within kWindow, then the page stays down
  // How long a page that stays down waits before it is tried once more by itself.
  static constexpr std::chrono::milliseconds kQuietRetry{std::chrono::minutes(3)};

  CrashBackoff() = default;
  // Ends are counted within `window` instead of kWindow (tests on a loaded machine).
  explicit CrashBackoff(std::chrono::milliseconds window) : window_(window) {}

  // One more end of the process at `now`: the wait before the reload, or nothing when the
  // page should not be reloaded by itself any more.
  std::optional<std::chrono::milliseconds> crashed(Clock::time_point now);
  // The user asked for the page again: counting starts afresh.
  void reset() { crashes_.clear(); }

 private:
  std::chrono::milliseconds window_ = kWindow;
  std::deque<Clock::time_point> crashes_;
};

}  // namespace shell::gtk
