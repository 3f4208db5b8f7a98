#include "shell/core/number_format.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace shell {

std::string format_shortest(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Fixed notation without a precision is the shortest round-trip form; 1e308 needs 309 digits.
  std::array<char, 400> buf{};
  const auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  if (ec != std::errc{}) return "NaN";
  return std::string(buf.data(), end);
}

}  // namespace shell
