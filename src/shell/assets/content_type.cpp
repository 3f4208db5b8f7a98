// Content type of a served file: from its leading bytes when they are conclusive, otherwise from
// the request path's extension.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "shell/assets/assets.hpp"

namespace shell {
namespace {

// One file signature: `magic` at byte `offset`; '?' in `mask` marks a byte that may be anything.
struct Signature {
  // The byte position where `magic` must start; matches() needs at least offset + magic length
  // bytes, so the AVIF entry, 8 bytes at offset 4, needs a file of 12 bytes or more.
  std::size_t offset;
  std::string_view magic;
  // When not empty it is read at the same index as `magic`, so it has one character per magic
  // byte, as the twelve of each RIFF entry do; only '?' skips a byte.
  std::string_view mask;  // empty: every byte counts
  std::string_view type;
};

using namespace std::string_view_literals;

// First match wins, so the longer and more specific patterns come before their prefixes.
constexpr std::array kSignatures{
    // images
    Signature{0, "GIF87a"sv, {}, "image/gif"sv},
    Signature{0, "GIF89a"sv, {}, "image/gif"sv},
    Signature{0, "\x89PNG\r\n\x1a\n"sv, {}, "image/png"sv},
    Signature{0, "\xFF\xD8\xFF"sv, {}, "image/jpeg"sv},
    Signature{0, "RIFF\0\0\0\0WEBP"sv, "xxxx????xxxx"sv, "image/webp"sv},
    Signature{4, "ftypavif"sv, {}, "image/avif"sv},
    Signature{0, "II*\0"sv, {}, "image/tiff"sv},
    Signature{0, "MM\0*"sv, {}, "image/tiff"sv},
    Signature{0, "\0\0\1\0"sv, {}, "image/vnd.microsoft.icon"sv},
    // executables and archives
    Signature{0, "MZ"sv, {}, "application/vnd.microsoft.portable-executable"sv},
    Signature{0, "\x7F\x45\x4C\x46"sv, {}, "application/x-executable"sv},
    Signature{0, "\0asm"sv, {}, "application/wasm"sv},
    Signature{0, "PK\x03\x04"sv, {}, "application/zip"sv},
    Signature{0, "\x1F\x8B"sv, {}, "application/gzip"sv},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, {}, "application/x-7z-compressed"sv},
    Signature{0, "Rar!\x1A\x07"sv, {}, "application/vnd.rar"sv},
    // documents
    Signature{0, "%PDF-"sv, {}, "application/pdf"sv},
    Signature{0, R"({\rtf)"sv, {}, "application/rtf"sv},
    // audio and video containers
    Signature{0, "RIFF\0\0\0\0WAVE"sv, "xxxx????xxxx"sv, "audio/x-wav"sv},
    Signature{0, "RIFF\0\0\0\0AVI "sv, "xxxx????xxxx"sv, "video/x-msvideo"sv},
    Signature{0, "ID3"sv, {}, "audio/mpeg"sv},
    Signature{0, "\xFF\xFB"sv, {}, "audio/mpeg"sv},
    Signature{0, "\xFF\xF3"sv, {}, "audio/mpeg"sv},
    Signature{0, "\xFF\xF2"sv, {}, "audio/mpeg"sv},
    Signature{0, "OggS"sv, {}, "audio/ogg"sv},
    Signature{0, "fLaC"sv, {}, "audio/x-flac"sv},
    Signature{0, "MThd"sv, {}, "audio/midi"sv},
    Signature{4, "ftypM4A "sv, {}, "audio/mp4"sv},
    Signature{4, "ftypqt  "sv, {}, "video/quicktime"sv},
    Signature{4, "ftyp"sv, {}, "video/mp4"sv},
    Signature{0, "\x1A\x45\xDF\xA3"sv, {}, "video/webm"sv},
    // fonts
    Signature{0, "wOFF"sv, {}, "font/woff"sv},
    Signature{0, "wOF2"sv, {}, "font/woff2"sv},
    Signature{0, "\0\1\0\0\0"sv, {}, "font/ttf"sv},
    Signature{0, "OTTO"sv, {}, "font/otf"sv},
    // byte-order marks say only "text": the extension then decides
    Signature{0, "\xEF\xBB\xBF"sv, {}, "text/plain"sv},
    Signature{0, "\xFE\xFF"sv, {}, "text/plain"sv},
    Signature{0, "\xFF\xFE"sv, {}, "text/plain"sv},
};

// A byte-for-byte comparison from `offset`, and a shorter file never matches. For the WEBP entry
// the four size bytes at positions 4 to 7 are skipped, so any RIFF file whose bytes 8 to 11 read
// WEBP matches.
bool matches(const Signature& s, std::string_view bytes) {
  if (bytes.size() < s.offset + s.magic.size()) return false;
  for (std::size_t i = 0; i < s.magic.size(); ++i) {
    if (!s.mask.empty() && s.mask[i] == '?') continue;
    if (bytes[s.offset + i] != s.magic[i]) return false;
  }
  return true;
}

// ASCII only and independent of the locale; any other byte, UTF-8 included, is returned unchanged.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A document is recognised by one of these opening tags, any case, after leading white space,
// when the tag name ends there (a space or ">").
constexpr std::array kHtmlTags{
    "<!DOCTYPE HTML"sv,
    "<HTML"sv,
    "<HEAD"sv,
    "<SCRIPT"sv,
    "<IFRAME"sv,
    "<H1"sv,
    "<DIV"sv,
    "<FONT"sv,
    "<TABLE"sv,
    "<A"sv,
    "<STYLE"sv,
    "<TITLE"sv,
    "<B"sv,
    "<BODY"sv,
    "<BR"sv,
    "<P"sv,
};

// Tags are compared in upper case, and each must be followed by at least one more byte that is a
// space or '>', so "<p" at the very end, "<p\n" and "<pre>" do not count. That rule also lets "<B"
// come before "<BODY": for "<body>" the byte after "<B" is 'O', and the loop goes on to "<BODY".
bool looks_like_html(std::string_view bytes) {
  std::size_t start = bytes.find_first_not_of(" \t\n\r\f"sv);
  if (start == std::string_view::npos) return false;
  std::string_view rest = bytes.substr(start);
  for (std::string_view tag : kHtmlTags) {
    if (rest.size() <= tag.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < tag.size() && same; ++i) same = upper(rest[i]) == tag[i];
    char end = rest[tag.size()];
    if (same && (end == ' ' || end == '>')) return true;
  }
  return false;
}

// Signatures are tried in table order before the HTML check; nothing is returned for empty bytes
// or for text that matches neither.
std::optional<std::string_view> sniff(std::string_view bytes) {
  for (const Signature& s : kSignatures) {
    if (matches(s, bytes)) return s.type;
  }
  if (looks_like_html(bytes)) return "text/html"sv;
  return std::nullopt;
}

// The extension is everything after the last '.' anywhere in the path, compared case-sensitively,
// or the whole path when there is no dot: "app.min.js" gives "js", while "v1.2/page" gives
// "2/page". Anything not in the table, "JS" included, falls back to text/html.
std::string_view by_extension(std::string_view path) {
  std::size_t dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  struct Entry {
    std::string_view ext, type;
  };
  static constexpr std::array kTable{
      Entry{"js"sv, "text/javascript"sv},
      Entry{"mjs"sv, "text/javascript"sv},
      Entry{"css"sv, "text/css"sv},
      Entry{"less"sv, "text/css"sv},
      Entry{"sass"sv, "text/css"sv},
      Entry{"styl"sv, "text/css"sv},
      Entry{"html"sv, "text/html"sv},
      Entry{"json"sv, "application/json"sv},
      Entry{"jsonld"sv, "application/ld+json"sv},
      Entry{"csv"sv, "text/csv"sv},
      Entry{"txt"sv, "text/plain"sv},
      Entry{"svg"sv, "image/svg+xml"sv},
      Entry{"ico"sv, "image/vnd.microsoft.icon"sv},
      Entry{"mp4"sv, "video/mp4"sv},
      Entry{"rtf"sv, "application/rtf"sv},
      Entry{"bin"sv, "application/octet-stream"sv},
  };
  for (const Entry& e : kTable) {
    if (e.ext == ext) return e.type;
  }
  return "text/html"sv;
}

}  // namespace

// A ".svg" path skips sniffing, so an SVG file gets image/svg+xml even when its text opens like an
// HTML tag. A byte-order mark sniffs as text/plain, which hands over to the extension, so "app.js"
// starting with a UTF-8 mark becomes text/javascript. serve_asset passes the request path rather
// than the resolved key, so "about" served from "/about.html" has no dot and takes the text/html
// fallback.
std::string sniff_content_type(std::string_view path, std::string_view bytes) {
  if (path.ends_with(".svg")) return std::string(by_extension(path));
  std::optional<std::string_view> sniffed = sniff(bytes);
  if (sniffed && *sniffed != "text/plain") return std::string(*sniffed);
  return std::string(by_extension(path));
}

}  // namespace shell
