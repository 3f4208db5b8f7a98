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

// std::expected itself may be dropped silently; a result nobody looked at is how a failure
// ends up reported as success, so the compiler is told to warn about it.
template <class T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  Result() = default;
  // What and_then, transform and friends give back.
  Result(Base base) : Base(std::move(base)) {}
};

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace shell
