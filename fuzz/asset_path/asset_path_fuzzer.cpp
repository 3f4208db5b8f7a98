// Request paths against the serving rule: no crash, and whatever the path, the key that serves
// it is one of the table's, never a resolved ".." or a decoded name outside it. The same bytes
// as a document: its Link header names only paths of its own origin, one link each.
#include <brotli/encode.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "shell/assets/assets.hpp"

namespace {

std::string brotli(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    std::abort();
  }
  out.resize(size);
  return out;
}

struct Tiny {
  std::deque<std::string> stored;
  std::unordered_map<std::string, std::span<const unsigned char>> entries;

  void add(const std::string& key, std::string bytes) {
    const std::string& kept = stored.emplace_back(std::move(bytes));
    entries.emplace(key,
                    std::span(reinterpret_cast<const unsigned char*>(kept.data()), kept.size()));
  }
};

// Each body names its own key, so a response tells which entry served it.
Tiny make_tiny(bool with_document) {
  Tiny t;
  for (const char* key : {"/a.js", "/dir/index.html", "/dir/b.css", "/x.html"}) {
    t.add(key, brotli(std::string("body of ") + key));
  }
  t.add("/bad", "not brotli");
  if (with_document) t.add("/index.html", brotli("<!DOCTYPE html>body of /index.html"));
  return t;
}

const shell::EmbeddedAssetTable& tiny_table(bool with_document) {
  static const Tiny with = make_tiny(true), without = make_tiny(false);
  static const shell::EmbeddedAssetTable with_table(with.entries), without_table(without.entries);
  return with_document ? with_table : without_table;
}

void check_key(std::string_view key) {
  if (key.empty() || key.front() != '/') std::abort();
  if (key.size() > 1 && key.back() == '/') std::abort();
  if (key.find("//") != std::string_view::npos) std::abort();
  if (key.find('\\') != std::string_view::npos) std::abort();
  if (key.find("/./") != std::string_view::npos || key.ends_with("/.")) std::abort();
}

// Whether a "/"- or "\\"-separated path has a ".." segment.
bool has_dot_dot(std::string_view path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (path.substr(start, i - start) == "..") return true;
      start = i + 1;
    }
  }
  return false;
}

// Each link is "</path>; ..." with a path of the document's origin and nothing that ends it.
void check_links(std::string_view header) {
  std::size_t start = 0;
  while (start < header.size()) {
    std::size_t end = header.find(", ", start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view link = header.substr(start, end - start);
    std::size_t close = link.find('>');
    if (!link.starts_with("</") || link.starts_with("<//") || close == std::string_view::npos)
      std::abort();
    for (char c : link.substr(1, close - 1))
      if (static_cast<unsigned char>(c) <= 0x20 || c == '<' || c == ',' || c == ';') std::abort();
    if (!link.substr(close).starts_with(">; rel=")) std::abort();
    start = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  std::string decoded = shell::percent_decode_lossy(input);
  std::string key = shell::normalize_asset_key(decoded);
  check_key(key);
  if (has_dot_dot(decoded) != has_dot_dot(key)) std::abort();  // ".." is kept, never resolved
  check_key(shell::normalize_asset_key(input));
  (void)shell::sniff_content_type(decoded, input);
  check_links(shell::preload_links(input));

  for (bool document : {true, false}) {
    const shell::EmbeddedAssetTable& table = tiny_table(document);
    shell::Result<shell::AssetResponse> r =
        shell::serve_asset(table, input, "brelmora://localhost");
    if (!r) {
      if (document) std::abort();  // with the document, every path is answered
      if (!r.error().text().starts_with("asset not found: ")) std::abort();
      continue;
    }
    // The body must be one entry's own text: nothing outside the table is ever served.
    std::string_view body = r->body;
    std::size_t at = body.find("body of ");
    if (at == std::string_view::npos) std::abort();
    std::string served(body.substr(at + 8));
    if (!table.contains(served) || table.get(served) != r->body) std::abort();
    // No key holds "..", so such a path can only get the document.
    if (has_dot_dot(decoded) && served != "/index.html") std::abort();
    if (r->status != 200 || r->headers.size() != 1) std::abort();
  }
  return 0;
}
