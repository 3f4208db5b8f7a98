// The files really linked into the program: the table's entries, how each is served, and the
// generated images and installer meeting what the pages and the tray rely on.
#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/assets/assets.hpp"
#include "shell/assets/embedded_icons.hpp"

namespace {

// The same origin is passed to every serve_asset call in this file.
constexpr std::string_view kOrigin = "brelmora://localhost";

// Returns the one table key with the given prefix and suffix, so the bundle's generated name
// between "/assets/index-" and ".js" need not be known. Zero or several matches fail the test. On
// zero, an empty string comes back so the caller still runs.
std::string only_key(const shell::EmbeddedAssetTable& table, std::string_view prefix,
                     std::string_view suffix) {
  std::vector<std::string> found;
  for (const auto& [key, bytes] : table.entries()) {
    if (key.starts_with(prefix) && key.ends_with(suffix)) found.push_back(key);
  }
  EXPECT_EQ(found.size(), 1u) << "one " << prefix << "*" << suffix;
  return found.empty() ? std::string() : found.front();
}

// Little-endian 16-bit read: bytes 0x34 0x12 give 0x1234. The caller must keep at + 1 inside the
// view.
unsigned u16le(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

// All counters stay zero when the data is shorter than the 13-byte header and logical screen
// descriptor.
struct GifInfo {
  unsigned width = 0, height = 0, frames = 0, total_delay_cs = 0;
  std::optional<unsigned> loops;  // NETSCAPE2.0 loop count; 0 = forever
  bool complete = false;          // reached the trailer without running off the end
};

// Walks the GIF block stream. Width and height sit at offsets 6 and 8. The packed byte at 10 says
// whether a global colour table follows. Then each block is read by its introducer byte until the
// trailer, an unknown byte or the end of the data.
GifInfo read_gif(std::string_view b) {
  GifInfo g;
  if (b.size() < 13) return g;
  g.width = u16le(b, 6);
  g.height = u16le(b, 8);
  std::size_t i = 13;
  auto colour_table = [&](unsigned char packed) {
    // Only when the top bit is set: 2^(n+1) entries of 3 bytes, where n is the low three bits.
    // Packed 0xF7 gives 256 entries, or 768 bytes.
    if (packed & 0x80) i += 3u << ((packed & 7) + 1);
  };
  // Sub-blocks are runs prefixed by their length and ended by a zero length byte. The final ++i
  // steps past that terminator.
  auto skip_sub_blocks = [&] {
    while (i < b.size() && b[i] != 0) i += 1 + static_cast<unsigned char>(b[i]);
    ++i;
  };
  colour_table(static_cast<unsigned char>(b[10]));
  while (i < b.size()) {
    unsigned char kind = static_cast<unsigned char>(b[i++]);
    if (kind == 0x3B) {
      g.complete = true;
      break;
    }
    if (kind == 0x21 && i + 1 < b.size()) {
      unsigned char label = static_cast<unsigned char>(b[i++]);
      // In a graphic control extension, the delay in hundredths of a second sits two bytes after
      // the block size byte. Summed over frames, it gives one loop's length.
      if (label == 0xF9 && i + 4 < b.size()) g.total_delay_cs += u16le(b, i + 2);
      // `i` is at the 11-byte identifier's length byte. The loop sub-block's size and id byte
      // follow at 12 and 13, and the count is the 16-bit value at 14.
      if (label == 0xFF && b.substr(i, 12) == "\x0BNETSCAPE2.0" && i + 16 < b.size()) {
        g.loops = u16le(b, i + 14);
      }
      skip_sub_blocks();
    } else if (kind == 0x2C && i + 9 <= b.size()) {
      ++g.frames;
      i += 9;
      colour_table(static_cast<unsigned char>(b[i - 1]));
      ++i;  // LZW minimum code size
      skip_sub_blocks();
    } else {
      // Any other introducer stops the walk with `complete` still false.
      break;
    }
  }
  return g;
}

TEST(EmbeddedAssets, TheNineFilesAndTheirContentTypes) {
  const shell::EmbeddedAssetTable& table = shell::embedded_assets();
  const std::string script = only_key(table, "/assets/index-", ".js");
  const std::string style = only_key(table, "/assets/index-", ".css");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/index.html", "text/html"},
      {script, "text/javascript"},
      {style, "text/css"},
      {"/brelmora.svg", "image/svg+xml"},
      {"/assets/mobility-exercise.gif", "image/gif"},
      {"/assets/mobility-exerciseold.gif", "image/gif"},
      {"/downloads/ambra-warden_0.1.0_x64-setup.exe",
       "application/vnd.microsoft.portable-executable"},
      {"/logo.svg", "image/svg+xml"},
      {"/notification.mp3", "audio/mpeg"},
  };
  for (const auto& [key, type] : expected) {
    SCOPED_TRACE(key);
    // The three steps are checked in turn, so a failure shows whether the key is absent, its
    // stored bytes do not decompress, or serving fails. The served body must equal the
    // decompressed bytes.
    ASSERT_TRUE(table.contains(key));
    std::optional<std::string> bytes = table.get(key);
    ASSERT_TRUE(bytes.has_value()) << "does not decompress";
    shell::Result<shell::AssetResponse> r = shell::serve_asset(table, key, kOrigin);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->content_type, type);
    EXPECT_EQ(r->body, *bytes);
  }

  // The document names the bundle and the style sheet by their paths, and the page icon.
  std::string document = table.get("/index.html").value_or("");
  // Quoted, so a path that is only a prefix of another path in the document does not match.
  EXPECT_NE(document.find("\"" + script + "\""), std::string::npos) << document;
  EXPECT_NE(document.find("\"" + style + "\""), std::string::npos) << document;
  EXPECT_NE(document.find("\"/brelmora.svg\""), std::string::npos) << document;
  EXPECT_NE(document.find("id=\"root\""), std::string::npos) << document;
  // The signed-out start's screen is in the document, drawn before the module runs.
  EXPECT_NE(document.find("Connexion requise pour acc"), std::string::npos) << document;
  EXPECT_NE(document.find("type=\"password\""), std::string::npos) << document;

  // The chime is a short MPEG audio stream that starts with its first frame.
  const std::string chime = table.get("/notification.mp3").value_or("");
  ASSERT_GE(chime.size(), 2U);
  // An MPEG audio frame header starts with 11 set bits: 0xFF, then the top three bits of the next
  // byte.
  EXPECT_EQ(static_cast<unsigned char>(chime[0]), 0xFFU);
  EXPECT_EQ(static_cast<unsigned char>(chime[1]) & 0xE0U, 0xE0U);
  EXPECT_LT(chime.size(), 64U * 1024U);

  // What a page asks for that is not there gets the document.
  shell::Result<shell::AssetResponse> missing =
      shell::serve_asset(table, "/sounds/missing.mp3", kOrigin);
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->body, document);
  EXPECT_EQ(missing->content_type, "text/html");
}

TEST(EmbeddedAssets, AnimationsHaveTheirSizeFramesAndLoop) {
  struct Case {
    std::string key;
    unsigned width, height, frames;
  };
  // Both animations must carry a loop count of 0, which means forever.
  for (const Case& c : {Case{"/assets/mobility-exercise.gif", 500, 500, 49},
                        Case{"/assets/mobility-exerciseold.gif", 1152, 648, 9}}) {
    SCOPED_TRACE(c.key);
    GifInfo g = read_gif(shell::embedded_assets().get(c.key).value_or(""));
    EXPECT_TRUE(g.complete);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_EQ(g.frames, c.frames);
    EXPECT_EQ(g.loops, 0u);  // loops without end
  }
  GifInfo demo = read_gif(shell::embedded_assets().get("/assets/mobility-exercise.gif").value());
  // 1400 centiseconds is 14 s, with 100 either way.
  EXPECT_NEAR(demo.total_delay_cs, 1400, 100);  // about 14 s a loop
}

TEST(EmbeddedAssets, InstallerIsA32BitWindowsProgramOfVersion010) {
  std::string exe =
      shell::embedded_assets().get("/downloads/ambra-warden_0.1.0_x64-setup.exe").value_or("");
  ASSERT_GT(exe.size(), 0x40u);
  // The 32-bit value at offset 0x3C is the file offset of the PE signature, read as two 16-bit
  // halves.
  std::size_t pe = u16le(exe, 0x3C) | u16le(exe, 0x3E) << 16;
  ASSERT_LT(pe + 6, exe.size());
  EXPECT_EQ(exe.substr(pe, 4), std::string("PE\0\0", 4));
  // The machine field follows the 4-byte signature.
  EXPECT_EQ(u16le(exe, pe + 4), 0x14Cu);  // i386
  const std::u16string version = u"0.1.0";
  // The version's UTF-16 code units are copied as raw bytes in host order. On a little-endian host
  // the search is for '0', 0, '.', 0 and so on.
  std::string utf16(reinterpret_cast<const char*>(version.data()), version.size() * 2);
  EXPECT_NE(exe.find(utf16), std::string::npos) << "no version resource 0.1.0";
}

TEST(EmbeddedIcons, TrayPngAndWindowIconAreTheSame32x32Rgba) {
  std::span<const unsigned char> png = shell::embedded_tray_icon_png();
  std::span<const unsigned char> rgba = shell::embedded_window_icon_rgba();
  // 32 × 32 pixels × 4 bytes = 4096. A PNG needs at least 33 bytes for its 8-byte signature and
  // the whole IHDR chunk (4 + 4 + 13 + 4).
  ASSERT_EQ(rgba.size(), 4096u);
  ASSERT_GT(png.size(), 33u);
  // IHDR: 8 bits per channel, colour type RGBA, not interlaced
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 6);
  EXPECT_EQ(png[28], 0);

  // libpng's simplified API: begin reads the header, `format` asks for RGBA output, and finish
  // decodes into a buffer sized by PNG_IMAGE_SIZE. The decoded pixels must equal the window icon
  // byte for byte.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  EXPECT_EQ(image.width, 32u);
  EXPECT_EQ(image.height, 32u);
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), rgba.begin(), rgba.end()));

  // transparent outside the circle, opaque artwork inside
  EXPECT_EQ(rgba[3], 0);
  // The alpha of the corner pixel, then of pixel (16, 16): (16 × 32 + 16) × 4 + 3 = 2115.
  EXPECT_EQ(rgba[(16 * 32 + 16) * 4 + 3], 255);
}

}  // namespace
