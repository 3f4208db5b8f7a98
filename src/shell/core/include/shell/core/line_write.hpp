#pragma once
// Whole lines to a descriptor: the log on standard output, diagnostics on standard error.
#include <string>
#include <string_view>

namespace shell {
// Writes `line` and a newline in one write where the system takes it whole, so lines from
// several threads never interleave; a short write is followed by the rest. Never fails: a line
// nobody reads is lost.
void write_line(int fd, std::string line);
// One line on standard error: the back end's diagnostics and the pages' console lines (the
// native log stays alone on standard output).
void write_error_line(std::string_view text);
}  // namespace shell
