#pragma once
// "$R" followed by a 3-byte big-endian count and one byte stands for that byte repeated (at most
// 2 MiB in all), so that small inputs reach past the megabyte size bounds and the depth bounds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

inline std::string expand_repeats(std::string_view text) {
  std::string expanded;
  std::size_t budget = std::size_t{2} << 20;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "$R") == 0 && i + 5 < text.size()) {
      const std::size_t count =
          std::min(budget, (std::size_t{static_cast<std::uint8_t>(text[i + 2])} << 16) |
                               (std::size_t{static_cast<std::uint8_t>(text[i + 3])} << 8) |
                               std::size_t{static_cast<std::uint8_t>(text[i + 4])});
      expanded.append(count, text[i + 5]);
      budget -= count;
      i += 5;
    } else {
      expanded.push_back(text[i]);
    }
  }
  return expanded;
}

}  // namespace fuzz
