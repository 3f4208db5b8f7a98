// The bounded parser agrees with nlohmann's own parser within its bounds and refuses, without
// crashing, what lies beyond them. The first two bytes choose the bounds: depth 1..64 and size
// 1..16 KiB, so that small inputs reach both, or, with a second byte of 0xff, the page channel's
// own (1 MiB, 128 levels); "$R" markers in the rest are expanded (fuzz/expand_repeats.hpp), so
// that small inputs reach past a megabyte too.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/expand_repeats.hpp"
#include "shell/protocol/bounded_json.hpp"
#include "shell/protocol/page_protocol.hpp"

namespace {

// An upper bound of the nesting: brackets inside strings count too.
std::size_t bracket_depth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  for (const char c : text) {
    if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    if ((c == ']' || c == '}') && depth > 0) --depth;
  }
  return deepest;
}

std::size_t depth_of(const shell::Json& v) {
  if (!v.is_structured()) return 0;
  std::size_t inner = 0;
  for (const auto& child : v) inner = std::max(inner, depth_of(child));
  return inner + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const shell::JsonLimits limits =
      data[1] == 0xff
          ? shell::JsonLimits{shell::kPageMessageMaxBytes, shell::kPageMessageMaxDepth}
          : shell::JsonLimits{1 + (std::size_t{data[1]} << 6), 1 + std::size_t{data[0]} % 64};
  const std::string expanded =
      fuzz::expand_repeats({reinterpret_cast<const char*>(data) + 2, size - 2});
  const std::string_view text = expanded;
  const auto parsed = shell::parse_bounded_json(text, limits, data[0] & 0x80 ? "args" : "");

  if (text.size() > limits.max_bytes) {
    if (parsed.fault != shell::JsonFault::TooLarge) std::abort();
    return 0;
  }
  if (parsed.fault == shell::JsonFault::TooLarge) std::abort();
  if (parsed.fault == shell::JsonFault::None && depth_of(parsed.value) > limits.max_depth) {
    std::abort();
  }
  for (const auto& [key, value] : parsed.head) {
    if (value.is_structured()) std::abort();
    if (parsed.fault == shell::JsonFault::None && !parsed.value.contains(key)) std::abort();
  }
  // Compare with the unbounded parser only where its result is shallow enough to walk.
  if (bracket_depth(text) > 512) return 0;
  const shell::Json reference = shell::Json::parse(text, nullptr, false);
  if (reference.is_discarded()) {
    if (parsed.fault != shell::JsonFault::Invalid) std::abort();
  } else if (depth_of(reference) > limits.max_depth) {
    if (parsed.fault != shell::JsonFault::TooDeep) std::abort();
  } else if (parsed.fault != shell::JsonFault::None || parsed.value != reference) {
    std::abort();
  }
  return 0;
}
