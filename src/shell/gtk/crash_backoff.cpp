#include "shell/gtk/crash_backoff.hpp"

#include <algorithm>

namespace shell::gtk {

std::optional<std::chrono::milliseconds> CrashBackoff::crashed(Clock::time_point now) {
  while (!crashes_.empty() && now - crashes_.front() >= window_) crashes_.pop_front();
  crashes_.push_back(now);
  if (crashes_.size() >= kMostCrashes) return std::nullopt;
  // 1 s, doubled for each earlier end within the window, capped.
  auto delay = kFirstDelay;
  for (std::size_t i = 1; i < crashes_.size() && delay < kLongestDelay; ++i) delay *= 2;
  return std::min(delay, kLongestDelay);
}

}  // namespace shell::gtk
