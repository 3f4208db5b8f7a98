#pragma once
#include <string>

namespace shell {
// Shortest text that reads back to the same double, never in exponent form: 1920,
// 910.6666666666666, -88.
std::string format_shortest(double value);
}  // namespace shell
