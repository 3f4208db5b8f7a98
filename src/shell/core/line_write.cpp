/*
 * Writes one newline-terminated line to a descriptor, retrying interrupted writes and continuing
 * after partial ones.
 */
#include "shell/core/line_write.hpp"

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace shell {

void write_line(int fd, std::string line) {
  line.push_back('\n');
  std::string_view left = line;
  while (!left.empty()) {
    const ssize_t n = ::write(fd, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    // Zero or any other error ends the loop quietly, dropping the unwritten rest.
    if (n <= 0) return;
    left.remove_prefix(static_cast<std::size_t>(n));
  }
}

void write_error_line(std::string_view text) { write_line(STDERR_FILENO, std::string(text)); }

}  // namespace shell
