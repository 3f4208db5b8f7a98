/*
 * Builds the prefixed native log lines and failure notices, handing each to write_line on standard
 * output.
 */
#include "shell/core/log.hpp"

#include <unistd.h>

#include <string>

#include "shell/core/line_write.hpp"

namespace shell {

void log_line(std::string_view text) {
  std::string line;
  // Room for the 11-byte prefix plus the newline write_line appends.
  line.reserve(text.size() + 12);
  line.append("[Brelmora] ").append(text);
  write_line(STDOUT_FILENO, std::move(line));
}

void log_failure(std::string_view what, const Error& error) {
  std::string text("⚠️ ");
  text.append(what).append(" : ").append(error.text());
  log_line(text);
}

}  // namespace shell
