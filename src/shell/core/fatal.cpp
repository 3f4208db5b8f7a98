#include "shell/core/fatal.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace shell {
namespace {

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::atomic<FatalNotice> fatal_notice{nullptr};

}  // namespace

void set_fatal_notice(FatalNotice notice) { fatal_notice.store(notice); }

void write_error_line(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  write_all(STDERR_FILENO, line);
}

void write_fatal_report(std::string_view message, std::source_location where) {
  char name[32] = "?";
  ::pthread_getname_np(::pthread_self(), name, sizeof name);
  std::string report = "thread '";
  report.append(name).append("' failed at ").append(where.file_name()).append(":");
  report.append(std::to_string(where.line())).append(":\n").append(message);
  write_error_line(report);
}

void fatal_exit(std::string_view message, std::source_location where) {
  write_fatal_report(message, where);
  if (const FatalNotice notice = fatal_notice.exchange(nullptr)) notice(message);
  std::exit(kFatalExitCode);
}

}  // namespace shell
