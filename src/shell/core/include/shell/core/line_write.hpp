#pragma once
// Whole lines to a descriptor: the log on standard output, diagnostics on standard error.
#include <string>

namespace shell {
// Writes `line` and a newline in one write where the system takes it whole, so lines from
// several threads never interleave; a short write is followed by the rest. Never fails: a line
// nobody reads is lost.
void write_line(int fd, std::string line);
}  // namespace shell
