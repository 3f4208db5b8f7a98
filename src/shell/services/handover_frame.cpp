/*
 * Repairs text to valid UTF-8 and packs or unpacks the single-instance hand-over frame.
 * encode_handover repairs the directory and each argument, cuts them to fit the cap with the zero
 * byte, and writes the little-endian header. A reader can check the header alone with
 * decode_handover_header and handover_header_acceptable; parse_handover repeats those checks on
 * the whole frame, repairs the text again and splits it at each '|'.
 */
#include "shell/services/handover_frame.hpp"

namespace shell {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadRule {
  std::size_t continuation_count;
  unsigned char second_low;  // the first continuation byte has a narrower range for some leads
  unsigned char second_high;
};

// Lead byte -> how many continuation bytes follow and the allowed range of the first one
// (excludes overlong forms, surrogates and code points above U+10FFFF).
std::optional<LeadRule> lead_rule(unsigned char b) {
  // E.g. 0xE0 needs A0..BF next to refuse overlong forms, 0xED stops at 9F to refuse surrogates,
  // 0xF4 stops at 8F to stay within U+10FFFF; C0, C1 and F5..FF get no rule.
  if (b >= 0xC2 && b <= 0xDF) return LeadRule{1, 0x80, 0xBF};
  if (b == 0xE0) return LeadRule{2, 0xA0, 0xBF};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return LeadRule{2, 0x80, 0xBF};
  if (b == 0xED) return LeadRule{2, 0x80, 0x9F};
  if (b == 0xF0) return LeadRule{3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return LeadRule{3, 0x80, 0xBF};
  if (b == 0xF4) return LeadRule{3, 0x80, 0x8F};
  return std::nullopt;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFFu));
  }
}

std::uint32_t get_u32(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
  return value;
}

}  // namespace

std::string make_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    const auto rule = lead_rule(lead);
    if (!rule) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t good = 1;  // bytes of this sequence that are well-formed so far
    // Counts the lead plus each continuation byte within its range, stopping at the first that is
    // not or at the end of the text.
    while (good <= rule->continuation_count && i + good < text.size()) {
      const auto c = static_cast<unsigned char>(text[i + good]);
      const unsigned char low = good == 1 ? rule->second_low : 0x80;
      const unsigned char high = good == 1 ? rule->second_high : 0xBF;
      if (c < low || c > high) break;
      ++good;
    }
    // Only a complete sequence is copied; otherwise its valid prefix becomes one U+FFFD and
    // scanning resumes at the offending byte, so E2 82 41 gives U+FFFD then 'A'.
    if (good == rule->continuation_count + 1) {
      out.append(text.substr(i, good));
    } else {
      out += kReplacement;
    }
    i += good;
  }
  return out;
}

std::vector<std::uint8_t> encode_handover(std::string_view cwd, std::span<const std::string> args) {
  // Within the cap with its zero byte: the arguments that fit are kept whole and in order; the
  // first that does not, and those after it, are left out.
  constexpr std::size_t kRoom = kHandoverMaxPayload - 1;
  std::string text = make_valid_utf8(cwd);
  // A directory that alone does not fit is cut to kRoom - 1 bytes, leaving room for '|', and
  // stepped back off continuation bytes so no character is split.
  if (text.size() + 1 > kRoom) {
    std::size_t end = kRoom - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
  }
  text.push_back('|');
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = make_valid_utf8(args[i]);
    // The break stops at the first argument that does not fit, so no later, shorter one is taken.
    if (text.size() + (i > 0 ? 1 : 0) + arg.size() > kRoom) break;
    if (i > 0) text.push_back('|');
    text += arg;
  }
  std::vector<std::uint8_t> frame;
  frame.reserve(kHandoverHeaderSize + text.size() + 1);
  put_u32(frame, kHandoverTag);
  put_u32(frame, static_cast<std::uint32_t>(text.size() + 1));
  frame.insert(frame.end(), text.begin(), text.end());
  frame.push_back(0);
  return frame;
}

HandoverHeader decode_handover_header(std::span<const std::uint8_t, kHandoverHeaderSize> bytes) {
  return HandoverHeader{get_u32(bytes.first(4)), get_u32(bytes.subspan(4, 4))};
}

bool handover_header_acceptable(const HandoverHeader& header) {
  return header.tag == kHandoverTag && header.length > 0 && header.length <= kHandoverMaxPayload;
}

std::optional<Handover> parse_handover(std::span<const std::uint8_t> frame) {
  if (frame.size() < kHandoverHeaderSize) return std::nullopt;
  const auto header = decode_handover_header(frame.first<kHandoverHeaderSize>());
  if (!handover_header_acceptable(header)) return std::nullopt;
  const auto payload = frame.subspan(kHandoverHeaderSize);
  // The length must cover exactly the rest of the frame, so trailing bytes are refused; back() is
  // safe because an acceptable length is at least 1.
  if (payload.size() != header.length || payload.back() != 0) return std::nullopt;

  std::string_view raw(reinterpret_cast<const char*>(payload.data()), payload.size());
  raw = raw.substr(0, raw.find('\0'));
  const std::string text = make_valid_utf8(raw);

  Handover handover;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    const auto bar = text.find('|', start);
    // Each '|' starts a new piece, so n bars give n + 1 pieces: the first is the directory, the
    // others arguments.
    std::string piece = text.substr(start, bar == std::string::npos ? bar : bar - start);
    if (first) {
      handover.cwd = std::move(piece);
      first = false;
    } else {
      handover.args.push_back(std::move(piece));
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return handover;
}

}  // namespace shell
