#pragma once
// JSON from outside the program, parsed within bounds: a size cap checked before parsing and a
// nesting cap enforced while parsing, so no input can make a value too deep to copy, compare or
// write out without running out of stack.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/base/types.hpp"

namespace shell {

struct JsonLimits {
  std::size_t max_bytes = 0;
  std::size_t max_depth = 0;  // the outermost array or object is level 1
};

enum class JsonFault { None, TooLarge, TooDeep, Invalid };

// Its implicit move is noexcept, as each member's is; clang-tidy reads the JSON library's own
// as throwing.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct BoundedJson {
  JsonFault fault = JsonFault::None;
  Json value;          // the document; null unless fault is None
  std::string detail;  // for Invalid: the parser's reason
  // The root object's first members whose values are scalars, as read before any fault (a
  // value too deep is skipped, the members after it are still read). For a document over the
  // size cap, only those before a member named `head_end`, and only when that member is found
  // within the first bytes.
  std::vector<std::pair<std::string, Json>> head;
};

inline constexpr std::size_t kMaxHeadMembers = 16;
inline constexpr std::size_t kOversizeHeadBytes = 4096;

BoundedJson parse_bounded_json(std::string_view text, const JsonLimits& limits,
                               std::string_view head_end = {});

// "larger than N bytes", "nested deeper than N levels", "not valid JSON (reason)".
std::string describe_fault(const BoundedJson& parsed, const JsonLimits& limits);

}  // namespace shell
