#pragma once
// The frame a second start sends to the running instance over the single-instance socket:
// u32 tag, u32 payload length (both little-endian), then the payload: the UTF-8 text
// "cwd|arg0|arg1..." ending in one zero byte.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

inline constexpr std::uint32_t kHandoverTag = 1542;
inline constexpr std::size_t kHandoverHeaderSize = 8;
// Larger payloads are refused unread: no legitimate command line comes near it.
inline constexpr std::size_t kHandoverMaxPayload = 64 * 1024;

struct Handover {
  std::string cwd;
  std::vector<std::string> args;
  bool operator==(const Handover&) const = default;
};

struct HandoverHeader {
  std::uint32_t tag = 0;
  std::uint32_t length = 0;
};

// Invalid UTF-8 sequences become U+FFFD, one per maximal ill-formed subpart.
std::string make_valid_utf8(std::string_view text);

// The whole frame. Invalid UTF-8 in `cwd` or `args` is replaced, so the text is always valid.
// It always fits the cap: the arguments that fit are kept whole, the rest left out.
std::vector<std::uint8_t> encode_handover(std::string_view cwd, std::span<const std::string> args);

HandoverHeader decode_handover_header(std::span<const std::uint8_t, kHandoverHeaderSize> bytes);

// Whether a payload of this header is worth reading: our tag and a length within the cap.
bool handover_header_acceptable(const HandoverHeader& header);

// A complete frame (header and payload, nothing after). None for another tag, a length that
// does not match or exceeds the cap, or a payload without its terminating zero. The text runs
// to the first zero byte; its first "|"-separated piece is the directory, the rest the args.
std::optional<Handover> parse_handover(std::span<const std::uint8_t> frame);

}  // namespace shell
