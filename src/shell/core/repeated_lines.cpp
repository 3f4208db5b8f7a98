/*
 * Limits how often the same text line is written. Each text is written up to kBurst times within
 * kWindow of its first arrival, and later copies are only counted. When a new window begins, the
 * count comes out first as a summary line. At most kMostTexts texts are tracked at once.
 */
#include "shell/core/repeated_lines.hpp"

namespace shell {

std::vector<std::string> RepeatedLines::admit(std::string_view line, Clock::time_point now) {
  std::vector<std::string> out;
  auto it = seen_.find(line);
  // The window is measured from `since`, which is the first arrival, not the latest one.
  if (it != seen_.end() && now - it->second.since >= kWindow) {
    if (it->second.counted > 0)
      out.push_back(std::string(line) + " (" + std::to_string(it->second.counted) +
                    " more like it not written)");
    seen_.erase(it);
    it = seen_.end();
  }
  if (it == seen_.end()) {
    if (seen_.size() >= kMostTexts) {
      // Forget the texts whose window is over; their counts go out first.
      for (auto old = seen_.begin(); old != seen_.end();) {
        if (now - old->second.since < kWindow) {
          ++old;
          continue;
        }
        if (old->second.counted > 0)
          out.push_back(old->first + " (" + std::to_string(old->second.counted) +
                        " more like it not written)");
        old = seen_.erase(old);
      }
    }
    // If the table is still full after expired texts are dropped, the line passes through
    // unlimited and is not tracked.
    if (seen_.size() >= kMostTexts) {
      out.emplace_back(line);  // too many different texts at once to keep count of
      return out;
    }
    it = seen_.emplace(std::string(line), Seen{now}).first;
  }
  if (it->second.written < kBurst) {
    ++it->second.written;
    out.emplace_back(line);
  } else {
    ++it->second.counted;
  }
  return out;
}

}  // namespace shell
