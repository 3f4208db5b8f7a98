#pragma once
// Diagnostics of the back end and the pages' console lines go to standard error; the native
// log stays alone on standard output.
#include <string_view>

namespace shell::gtk {
// One line in a single write, so lines from several threads never interleave. Never fails.
void write_stderr_line(std::string_view text);
}  // namespace shell::gtk
