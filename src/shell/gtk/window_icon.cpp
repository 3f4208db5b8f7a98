/*
 * Turns an RgbaImage into a GdkPixbuf. It returns an empty reference when a side is 0 or over
 * 4096, or when the pixel count is not width times height times 4.
 */
#include "shell/gtk/window_icon.hpp"

#include <cstdint>
#include <limits>

namespace shell::gtk {

GObjectRef<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image) {
  constexpr std::uint32_t kMaxSide = 4096;
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide)
    return {};
  // Rows are packed 8-bit RGBA, so a 16x16 image needs exactly 1024 bytes.
  const std::size_t stride = std::size_t{image.width} * 4;
  if (image.pixels.size() != stride * image.height) return {};
  g_autoptr(GBytes) bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  return GObjectRef<GdkPixbuf>(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(stride)));
}

}  // namespace shell::gtk
