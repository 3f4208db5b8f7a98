// The serving rule: request path -> embedded file. Only the table is read, never the disk.
#include <array>
#include <cstdint>

#include "shell/assets/assets.hpp"

namespace shell {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence at `i`, or 0 with `bad` set to the length of the maximal
// invalid prefix that one replacement character stands for.
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    std::uint8_t first_lo = k == 1 ? lo : 0x80, first_hi = k == 1 ? hi : 0xBF;
    if (i + k >= s.size() || byte(i + k) < first_lo || byte(i + k) > first_hi) {
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t bad = 0;
    std::size_t n = utf8_sequence(s, i, bad);
    if (n == 0) {
      out.append(kReplacement);
      i += bad;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string percent_decode_lossy(std::string_view path) {
  std::string bytes;
  bytes.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 &&
        hex_value(path[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2])));
      i += 2;
    } else {
      bytes.push_back(path[i]);  // a lone or malformed "%" stays as it is
    }
  }
  return utf8_lossy(bytes);
}

std::string normalize_asset_key(std::string_view candidate) {
  std::string key;
  key.reserve(candidate.size() + 1);
  std::size_t i = 0;
  while (i < candidate.size()) {
    while (i < candidate.size() && is_separator(candidate[i])) ++i;
    std::size_t start = i;
    while (i < candidate.size() && !is_separator(candidate[i])) ++i;
    std::string_view segment = candidate.substr(start, i - start);
    // ".." is kept on purpose: such a key names no entry, so nothing outside the table is reached.
    if (segment.empty() || segment == ".") continue;
    key.push_back('/');
    key.append(segment);
  }
  if (key.empty()) key = "/";
  return key;
}

Result<AssetResponse> serve_asset(const EmbeddedAssetTable& table, std::string_view path,
                                  std::string_view origin) {
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string p = percent_decode_lossy(path);
  if (p.empty()) {
    p = "index.html";
  } else if (p.front() == '/') {
    p.erase(0, 1);
  }

  const std::array<std::string, 4> candidates{p, p + ".html", p + "/index.html", "index.html"};
  for (const std::string& candidate : candidates) {
    std::string key = normalize_asset_key(candidate);
    std::optional<std::string> bytes = table.get(key);
    if (!bytes) continue;  // absent, or stored bytes that do not decompress
    std::string links;
    if (key.ends_with(".html")) {
      *bytes = utf8_lossy(*bytes);
      links = preload_links(*bytes);
    }
    AssetResponse response;
    response.status = 200;
    response.content_type = sniff_content_type(p, *bytes);
    response.body = std::move(*bytes);
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
    if (!links.empty()) response.headers.emplace_back("Link", std::move(links));
    return response;
  }
  return fail("asset not found: " + p);
}

}  // namespace shell
