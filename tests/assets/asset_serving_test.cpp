// The serving rule against a small table of our own: which stored file a request path receives,
// and with which content type.
#include <brotli/encode.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "shell/assets/assets.hpp"

namespace {

using namespace std::string_literals;

constexpr std::string_view kOrigin = "brelmora://localhost";

std::string brotli(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                    BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

const std::string kDocument = "<!DOCTYPE html><html><body><div id=\"root\"></div></body></html>";
const std::string kAbout = "<html>about</html>";
const std::string kDocsIndex = "<html>docs</html>";
const std::string kScript = "console.log(1);";
const std::string kStyle = "body{margin:0}";
const std::string kGif = "GIF89a\x01\x00\x01\x00\x80\xff\x00"s;  // binary: served untouched
const std::string kFallback = "<p>bad, then html</p>";

// Keeps the stored bytes alive for the spans of a table.
class Fixture {
 public:
  void add(std::string key, std::string stored) {
    const std::string& kept = storage_.emplace_back(std::move(stored));
    entries_.emplace(std::move(key),
                     std::span(reinterpret_cast<const unsigned char*>(kept.data()), kept.size()));
  }
  void add_compressed(std::string key, std::string_view text) { add(std::move(key), brotli(text)); }
  shell::EmbeddedAssetTable table() const { return shell::EmbeddedAssetTable(entries_); }

 private:
  std::deque<std::string> storage_;
  std::unordered_map<std::string, std::span<const unsigned char>> entries_;
};

Fixture site(bool with_document) {
  Fixture f;
  if (with_document) f.add_compressed("/index.html", kDocument);
  f.add_compressed("/about.html", kAbout);
  f.add_compressed("/docs/index.html", kDocsIndex);
  f.add_compressed("/assets/app.js", kScript);
  f.add_compressed("/assets/app.css", kStyle);
  f.add_compressed("/img.gif", kGif);
  f.add_compressed("/latin1.html", "<p>caf\xe9</p>");
  f.add("/bad", "not a brotli stream");  // undecodable: counts as absent
  f.add_compressed("/bad.html", kFallback);
  f.add("/cut.js", brotli(kScript).substr(0, 5));             // stream ends too early
  f.add("/trailing.js", brotli(kScript) + "trailing bytes");  // more than one stream
  f.add("/empty.js", "");
  return f;
}

struct Case {
  std::string path;
  std::string body;  // expected body
  std::string type;  // expected content type
};

TEST(ServeAsset, PathsReceiveTheirFileOrTheDocument) {
  const Fixture f = site(true);
  const shell::EmbeddedAssetTable table = f.table();
  const std::vector<Case> cases = {
      // the root and the empty path
      {"", kDocument, "text/html"},
      {"/", kDocument, "text/html"},
      {"//", kDocument, "text/html"},
      {"/index.html", kDocument, "text/html"},
      // exact files; one trailing slash is dropped
      {"/assets/app.js", kScript, "text/javascript"},
      {"/assets/app.js/", kScript, "text/javascript"},
      {"assets/app.js", kScript, "text/javascript"},
      // separators: doubled, backslash, "." segments
      {"/assets//app.css", kStyle, "text/css"},
      {"/assets\\app.css", kStyle, "text/css"},
      {"\\assets\\\\app.css", kStyle, "text/css"},
      {"/./assets/./app.css", kStyle, "text/css"},
      // percent-encoded letters and separators
      {"/assets/%61pp.css", kStyle, "text/css"},
      {"/assets%2Fapp.css", kStyle, "text/css"},
      {"/assets%5capp.css", kStyle, "text/css"},
      // the second and third candidates
      {"/about", kAbout, "text/html"},
      {"/docs", kDocsIndex, "text/html"},
      {"/docs/", kDocsIndex, "text/html"},
      // case matters: falls back to the document, still as a document
      {"/Index.html", kDocument, "text/html"},
      {"/ASSETS/app.js", kDocument, "text/html"},
      // hash-route names and files that are not there
      {"/history", kDocument, "text/html"},
      {"/notification.mp3", kDocument, "text/html"},
      {"/assets/missing.js", kDocument, "text/html"},
      // ".." is never resolved: the file behind it is not reached
      {"/../assets/app.js", kDocument, "text/html"},
      {"%2e%2e/assets/app.js", kDocument, "text/html"},
      {"/%2E%2E%2Fabout.html", kDocument, "text/html"},
      {"..\\assets\\app.js", kDocument, "text/html"},
      {"/assets/../about.html", kDocument, "text/html"},
      {"/docs/..", kDocument, "text/html"},
      // invalid UTF-8 after decoding
      {"/%ff", kDocument, "text/html"},
      {"/assets/app.js%c3", kDocument, "text/html"},
      // undecodable stored bytes count as absent and the next candidate is tried
      {"/bad", kFallback, "text/html"},
      {"/cut.js", kDocument, "text/html"},
      {"/trailing.js", kDocument, "text/html"},
      {"/empty.js", kDocument, "text/html"},
      // the type of a binary comes from its signature, and its bytes are not touched
      {"/img.gif", kGif, "image/gif"},
      // a document's invalid UTF-8 becomes U+FFFD
      {"/latin1.html", "<p>caf\xEF\xBF\xBD</p>", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("path \"" + c.path + "\"");
    shell::Result<shell::AssetResponse> r = shell::serve_asset(table, c.path, kOrigin);
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, c.body);
    EXPECT_EQ(r->content_type, c.type);
  }
}

TEST(ServeAsset, AllowsTheRequestingOriginOnly) {
  const Fixture f = site(true);
  for (std::string_view origin : {"brelmora://localhost", "http://127.0.0.1:1420"}) {
    shell::Result<shell::AssetResponse> r = shell::serve_asset(f.table(), "/assets/app.js", origin);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->headers.size(), 1u);
    EXPECT_EQ(r->headers[0].first, "Access-Control-Allow-Origin");
    EXPECT_EQ(r->headers[0].second, origin);
  }
}

TEST(ServeAsset, WithoutTheDocumentUnknownPathsFailNamingP) {
  const Fixture f = site(false);
  const shell::EmbeddedAssetTable table = f.table();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "asset not found: index.html"},
      {"/", "asset not found: index.html"},
      {"/history/", "asset not found: history"},
      {"//twice", "asset not found: /twice"},
      {"/%ff", "asset not found: \xEF\xBF\xBD"},
      {"/../about.html", "asset not found: ../about.html"},
      {"/bad.js", "asset not found: bad.js"},
  };
  for (const auto& [path, message] : cases) {
    shell::Result<shell::AssetResponse> r = shell::serve_asset(table, path, kOrigin);
    ASSERT_FALSE(r.has_value()) << path;
    EXPECT_EQ(r.error().text(), message) << path;
  }
  EXPECT_TRUE(shell::serve_asset(table, "/about", kOrigin).has_value());
}

TEST(EmbeddedAssetTable, GivesBytesOnlyForAPresentDecodableKey) {
  const Fixture f = site(true);
  const shell::EmbeddedAssetTable table = f.table();
  EXPECT_EQ(table.get("/assets/app.js"), kScript);
  EXPECT_EQ(table.get("/assets/app.js"), kScript);      // decompressed again, same bytes
  EXPECT_EQ(table.get("assets/app.js"), std::nullopt);  // keys are exact
  EXPECT_EQ(table.get("/bad"), std::nullopt);
  EXPECT_TRUE(table.contains("/bad"));
  EXPECT_EQ(shell::EmbeddedAssetTable().get("/index.html"), std::nullopt);
}

// Large files of every compression ratio, one after another from small to large and back, each
// order on a thread of its own, so the decoder's memory kept from one lookup is offered to the
// next: each must give back exactly its bytes.
TEST(EmbeddedAssetTable, LargeFilesOfAnyRatioDecodeExactlyOneAfterAnother) {
  std::string random(300'000, '\0');
  std::uint32_t x = 12345;
  for (char& c : random) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  std::string text;
  while (text.size() < 600'000)
    text += "function f" + std::to_string(text.size()) + "(){return 1;}";
  const std::vector<std::pair<std::string, std::string>> files{
      {"/tiny.js", kScript},
      {"/random.bin", random},  // does not compress at all
      {"/text.js", text},
      {"/zeros.bin", std::string(2'000'000, '\0')},  // far beyond four to one
  };
  Fixture f;
  for (const auto& [key, bytes] : files) f.add_compressed(key, bytes);
  f.add("/cut.bin", brotli(text).substr(0, 20'000));  // fails midway, holding the decoder's memory
  const shell::EmbeddedAssetTable table = f.table();
  for (bool growing : {true, false}) {
    std::thread([&] {
      for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [key, bytes] = files[growing ? i : files.size() - 1 - i];
        EXPECT_EQ(table.get(key), bytes) << key << (growing ? ", growing" : ", shrinking");
        EXPECT_EQ(table.get("/cut.bin"), std::nullopt);
      }
    }).join();
  }
}

TEST(PercentDecode, DecodesBytesAndReplacesInvalidUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"%41%62c", "Abc"},
      {"%2F%5c", "/\\"},
      {"%c3%a9t%C3%A9", "\xC3\xA9t\xC3\xA9"},  // valid two-byte sequences
      {"%f0%9f%98%80", "\xF0\x9F\x98\x80"},    // four bytes
      {"%ff", "\xEF\xBF\xBD"},                 // never valid
      {"%c3", "\xEF\xBF\xBD"},                 // lead byte alone
      {"%c3x", "\xEF\xBF\xBDx"},               // lead byte, then no continuation
      {"%e2%82", "\xEF\xBF\xBD"},              // one replacement for a cut sequence
      {"%e2%82%e2%82%ac", "\xEF\xBF\xBD\xE2\x82\xAC"},
      {"%c0%af", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong "/" does not become "/"
      {"%ed%a0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"%f4%90%80%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"raw\xff", "raw\xEF\xBF\xBD"},  // undecoded bytes are checked too
      {"100%", "100%"},                // malformed escapes stay as they are
      {"%4", "%4"},
      {"%zz%", "%zz%"},
      {"%%41", "%A"},
      {"a%00b", "a\0b"s},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(shell::percent_decode_lossy(in), out) << in;
}

TEST(NormalizeAssetKey, JoinsSegmentsAndKeepsDotDot) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "/"},
      {"/", "/"},
      {"index.html", "/index.html"},
      {"/a//b\\c/", "/a/b/c"},
      {"\\\\a\\/b", "/a/b"},
      {"./a/./b/.", "/a/b"},
      {"../a", "/../a"},
      {"a/../b", "/a/../b"},
      {"a/.../b", "/a/.../b"},
      {"a/.b", "/a/.b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(shell::normalize_asset_key(in), out) << in;
}

TEST(PreloadLinks, NamesTheDocumentsModuleScriptsAndStyleSheetsOfItsOwnOrigin) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // the page build's document
      {R"(<head><link rel="icon" href="/brelmora.svg" />
           <script type="module" crossorigin src="/assets/index-B1.js"></script>
           <link rel="stylesheet" crossorigin href="/assets/index-C2.css"></head>)",
       "</assets/index-B1.js>; rel=modulepreload, </assets/index-C2.css>; rel=preload; as=style; "
       "crossorigin"},
      // case, other quotes, unquoted values, a list of rel tokens, the credentials mode
      {"<SCRIPT TYPE='Module' SRC=/a.js></SCRIPT><Link Rel='preload Stylesheet' "
       "HREF=/b.css crossorigin=use-credentials>",
       "</a.js>; rel=modulepreload, </b.css>; rel=preload; as=style; crossorigin=use-credentials"},
      {"<link rel=stylesheet href=/c.css />", "</c.css>; rel=preload; as=style"},
      // not preloaded: classic scripts, inline modules, other links, other origins
      {"<script src=\"/classic.js\"></script><script type=\"module\">import '/x.js'</script>", ""},
      {"<link rel=\"icon\" href=\"/i.svg\"><link rel=\"stylesheet\">", ""},
      {"<script type=module src=\"https://cdn.example/a.js\"></script>", ""},
      {"<script type=module src=\"//cdn.example/a.js\"></script>", ""},
      {"<script type=module src=\"a.js\"></script>", ""},
      // what would end the URL or start another link in the header
      {"<script type=module src=\"/a.js>; rel=preload, <https://x\"></script>", ""},
      {"<script type=module src=\"/a b.js\"></script><link rel=stylesheet href=\"/a\nb.css\">", ""},
      // markup inside comments and script texts, cut documents
      {"<!-- <script type=module src=/old.js></script> --><script type=module src=/new.js>"
       "</script>",
       "</new.js>; rel=modulepreload"},
      {"<script>let s = '<link rel=stylesheet href=/no.css>';</script>", ""},
      {"<script type=module src=\"/a.js", ""},
      {"<link rel=stylesheet href=/a.css", "</a.css>; rel=preload; as=style"},
      {"<!-- <script type=module src=/a.js>", ""},
      {"", ""},
  };
  for (const auto& [html, header] : cases) EXPECT_EQ(shell::preload_links(html), header) << html;
}

TEST(ServeAsset, ADocumentNamesWhatItLoadsInItsLinkHeader) {
  Fixture f;
  f.add_compressed("/index.html",
                   "<script type=module src=/assets/app.js></script>"
                   "<link rel=stylesheet href=/assets/app.css>");
  f.add_compressed("/assets/app.js", kScript);
  for (std::string_view path : {"/", "/history", "/index.html"}) {
    shell::Result<shell::AssetResponse> r = shell::serve_asset(f.table(), path, kOrigin);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->headers.size(), 2u) << path;
    EXPECT_EQ(r->headers[1].first, "Link");
    EXPECT_EQ(r->headers[1].second,
              "</assets/app.js>; rel=modulepreload, </assets/app.css>; rel=preload; as=style");
  }
  shell::Result<shell::AssetResponse> script =
      shell::serve_asset(f.table(), "/assets/app.js", kOrigin);
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(script->headers.size(), 1u);  // only documents
}

}  // namespace
