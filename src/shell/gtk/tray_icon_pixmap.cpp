/*
 * Reorders RGBA bytes to ARGB for a tray pixmap, refusing empty images, sides over 4096, and
 * buffers that are not four bytes per pixel.
 */
#include "shell/gtk/tray_icon_pixmap.hpp"

namespace shell::gtk {

std::optional<std::vector<std::uint8_t>> argb32_from_rgba(const RgbaImage& image) {
  const std::uint64_t count = std::uint64_t{image.width} * image.height;
  if (count == 0 || image.width > 4096 || image.height > 4096 || image.pixels.size() != count * 4) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> out(image.pixels.size());
  for (std::size_t i = 0; i < out.size(); i += 4) {
    // Pixel R,G,B,A becomes A,R,G,B.
    out[i] = image.pixels[i + 3];
    out[i + 1] = image.pixels[i];
    out[i + 2] = image.pixels[i + 1];
    out[i + 3] = image.pixels[i + 2];
  }
  return out;
}

}  // namespace shell::gtk
