#include "shell/gtk/stderr_line.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace shell::gtk {

void write_stderr_line(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace shell::gtk
