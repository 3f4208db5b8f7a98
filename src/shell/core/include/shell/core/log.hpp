#pragma once
#include <string_view>

namespace shell {
// One native log line "[Brelmora] {text}\n" on standard output, in a single write so lines
// from several threads never interleave. Never fails.
void log_line(std::string_view text);
}  // namespace shell
