#include "shell/core/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace shell {

void log_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 12);
  line.append("[Brelmora] ").append(text).push_back('\n');
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nobody reads the console: the line is lost, never an error
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void log_failure(std::string_view what, const Error& error) {
  std::string text("⚠️ ");
  text.append(what).append(" : ").append(error.text());
  log_line(text);
}

}  // namespace shell
