#pragma once
// The embedded front-end files and the rule that serves them.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "shell/base/asset_response.hpp"
#include "shell/base/error.hpp"

namespace shell {

// Read-only map from absolute key ("/index.html") to one complete Brotli stream.
class EmbeddedAssetTable {
 public:
  EmbeddedAssetTable() = default;
  explicit EmbeddedAssetTable(
      std::unordered_map<std::string, std::span<const unsigned char>> entries)
      : entries_(std::move(entries)) {}

  // Decompressed bytes, or nothing when the key is absent or its bytes do not decompress.
  std::optional<std::string> get(std::string_view key) const;
  bool contains(std::string_view key) const;
  std::size_t size() const noexcept { return entries_.size(); }
  const std::unordered_map<std::string, std::span<const unsigned char>>& entries() const noexcept {
    return entries_;
  }

 private:
  std::unordered_map<std::string, std::span<const unsigned char>> entries_;
};

// The serving steps, exposed for tests and fuzzing.
std::string percent_decode_lossy(std::string_view path);  // invalid UTF-8 -> U+FFFD
std::string normalize_asset_key(std::string_view candidate);
std::string sniff_content_type(std::string_view path, std::string_view bytes);
// The value of a document's Link header: its module scripts ("<src>; rel=modulepreload") and
// style sheets ("<href>; rel=preload; as=style", with the element's crossorigin mode), in the
// document's order; only paths of the document's own origin. Empty when it names none.
std::string preload_links(std::string_view html);

// The serving rule for one request path (URL path, no query or fragment). `origin` is the
// requesting window's own origin, echoed in the access-control header; a document also gets
// a Link header naming what it loads (preload_links). Fails with
// "asset not found: {P}".
Result<AssetResponse> serve_asset(const EmbeddedAssetTable& table, std::string_view path,
                                  std::string_view origin);

// The table linked into this executable (generated at build time from the page build).
const EmbeddedAssetTable& embedded_assets();

}  // namespace shell
