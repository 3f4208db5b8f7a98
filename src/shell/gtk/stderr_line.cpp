/*
 * Writes one text line to standard error through the shared line writer.
 */
#include "shell/gtk/stderr_line.hpp"

#include <unistd.h>

#include <string>

#include "shell/core/line_write.hpp"

namespace shell::gtk {

void write_stderr_line(std::string_view text) { write_line(STDERR_FILENO, std::string(text)); }

}  // namespace shell::gtk
