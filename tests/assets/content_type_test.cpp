// Content types: signatures first, the extension when they say nothing or only "text".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/assets/assets.hpp"

namespace {

using namespace std::string_literals;

struct Case {
  std::string path;
  std::string bytes;
  std::string type;
};

TEST(SniffContentType, SignatureThenExtension) {
  const std::vector<Case> cases = {
      // ".svg" goes by the extension alone, whatever the bytes
      {"logo.svg", "<!DOCTYPE html>", "image/svg+xml"},
      {"logo.svg", "GIF89a", "image/svg+xml"},
      {"logo.SVG", "<svg/>", "text/html"},
      // signatures win over the extension
      {"anim.js", "GIF89a\x01\x00", "image/gif"},
      {"a", "GIF87a", "image/gif"},
      {"a.css", "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR"s, "image/png"},
      {"a", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"a", "RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"a", "RIFF\x10\0\0\0WAVEfmt "s, "audio/x-wav"},
      {"setup.bin", "MZ\x90\0\3\0"s, "application/vnd.microsoft.portable-executable"},
      {"a", "PK\x03\x04", "application/zip"},
      {"a", "%PDF-1.7", "application/pdf"},
      {"a",
       "\0\0\0\x20"
       "ftypisom"s,
       "video/mp4"},
      {"a", "OggS\0"s, "audio/ogg"},
      {"a", "wOF2\0\1"s, "font/woff2"},
      {"a", "\0\1\0\0\0\x10"s, "font/ttf"},
      {"a.js", "\0\0\1\0\1\0"s, "image/vnd.microsoft.icon"},
      // documents: a leading tag, any case, after white space, ending at a space or ">"
      {"history", "<!DOCTYPE html>\n<html>", "text/html"},
      {"page.js", " \t\r\n<SCRIPT>alert(1)</SCRIPT>", "text/html"},
      {"x.css", "<Head>", "text/html"},
      {"x.json", "<html lang=\"en\">", "text/html"},
      {"x.js", "<htmlish>", "text/javascript"},       // not a tag name that ends
      {"x.js", "<!DOCTYPE html", "text/javascript"},  // nothing after the tag
      {"x.js", "// <html>", "text/javascript"},
      // "text/plain" from a byte-order mark lets the extension decide
      {"a.css",
       "\xEF\xBB\xBF"
       "body{}",
       "text/css"},
      {"a.json", "\xFF\xFE{\0}\0"s, "application/json"},
      // the extension table, exact case; any other or none is a document
      {"app.js", "export{}", "text/javascript"},
      {"app.mjs", "export{}", "text/javascript"},
      {"a.less", "", "text/css"},
      {"a.styl", "", "text/css"},
      {"data.json", "{}", "application/json"},
      {"data.jsonld", "{}", "application/ld+json"},
      {"a.csv", "a,b", "text/csv"},
      {"a.txt", "hello", "text/plain"},
      {"favicon.ico", "", "image/vnd.microsoft.icon"},
      {"clip.mp4", "", "video/mp4"},
      {"a.rtf", "", "application/rtf"},
      {"blob.bin", "", "application/octet-stream"},
      {"APP.JS", "x", "text/html"},
      {"notification.mp3", "", "text/html"},
      {"noextension", "", "text/html"},
      {"js", "", "text/javascript"},     // no ".": the whole path is the extension
      {"dir.js/file", "", "text/html"},  // the last "." of the path, not of its last segment
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::sniff_content_type(c.path, c.bytes), c.type) << c.path;
  }
}

}  // namespace
