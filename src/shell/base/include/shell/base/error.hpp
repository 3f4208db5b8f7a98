#pragma once
// Errors travel as values across the shell boundary; nothing throws through it.
#include <expected>
#include <string>
#include <utility>

namespace shell {

struct Error {
  std::string message;
  const std::string& text() const noexcept { return message; }
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace shell
