#pragma once
#include <string_view>

#include "shell/base/error.hpp"

namespace shell {
// One native log line "[Brelmora] {text}\n" on standard output, in a single write so lines
// from several threads never interleave. Never fails.
void log_line(std::string_view text);

// A step whose failure the caller cannot act on still leaves a line, "⚠️ {what} : {error}",
// rather than vanishing.
void log_failure(std::string_view what, const Error& error);

template <class T>
void log_if_failed(std::string_view what, const Result<T>& result) {
  if (!result) log_failure(what, result.error());
}
}  // namespace shell
