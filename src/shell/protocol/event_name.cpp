/*
 * Accepts an event name only if it is non-empty, valid UTF-8, and made of letters, digits and the
 * characters '-', '/', ':' and '_'.
 */
#include <clocale>
#include <cwctype>

#include "shell/protocol/page_protocol.hpp"

namespace shell {
namespace {

// Decodes one UTF-8 code point; false on a malformed, overlong or surrogate sequence.
bool next_code_point(std::string_view s, std::size_t& i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  char32_t cp = 0;
  // ASCII bytes decode on their own.
  if (b0 < 0x80) {
    out = b0;
    ++i;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07;
  } else {
    return false;
  }
  if (i + len > s.size()) return false;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Minimums per length reject overlong forms: C0 80 decodes to 0, below 0x80, and fails.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  out = cp;
  i += len;
  return true;
}

bool is_unicode_alnum(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  }
  // Unicode classes from the C library's UTF-8 tables, independent of the user's locale.
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (utf8 == locale_t{}) return false;
  return ::iswalnum_l(static_cast<wint_t>(cp), utf8) != 0;
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  std::size_t i = 0;
  while (i < name.size()) {
    char32_t cp = 0;
    if (!next_code_point(name, i, cp)) return false;
    // The four punctuation characters are allowed anywhere, including first and last.
    if (cp == '-' || cp == '/' || cp == ':' || cp == '_') continue;
    if (!is_unicode_alnum(cp)) return false;
  }
  return true;
}

}  // namespace shell
