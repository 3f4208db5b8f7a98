/*
 * Fatal failures go through here. write_fatal_report writes the thread's name, the source file and
 * line, and the message to error output. fatal_exit does the same, then calls the notice
 * registered with set_fatal_notice, if any, and exits with kFatalExitCode.
 */
#include "shell/core/fatal.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "shell/core/line_write.hpp"

namespace shell {
namespace {

// Atomic, so the notice can be set from one thread and taken by another.
std::atomic<FatalNotice> fatal_notice{nullptr};

}  // namespace

void set_fatal_notice(FatalNotice notice) { fatal_notice.store(notice); }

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
  // Swapping in null means the notice runs at most once, even if fatal_exit is reached again from
  // within the notice or from another thread.
  if (const FatalNotice notice = fatal_notice.exchange(nullptr)) notice(message);
  std::exit(kFatalExitCode);
}

}  // namespace shell
