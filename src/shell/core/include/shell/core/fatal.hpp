#pragma once
// Start-up failures that end the process: a report on standard error, then exit code 101.
#include <source_location>
#include <string_view>

#include "shell/core/line_write.hpp"

namespace shell {

inline constexpr int kFatalExitCode = 101;

// Writes the report (failing thread, source location, message) to standard error.
void write_fatal_report(std::string_view message,
                        std::source_location where = std::source_location::current());

// What the desktop back end shows the user of a start-up failure, beside the report (a dialog
// with the message, where a display can be opened). None by default.
using FatalNotice = void (*)(std::string_view message);
void set_fatal_notice(FatalNotice notice);

[[noreturn]] void fatal_exit(std::string_view message,
                             std::source_location where = std::source_location::current());

}  // namespace shell
