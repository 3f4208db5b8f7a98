/*
 * Checks the PNG signature before any libpng call, then reads the header with libpng's simplified
 * API, refuses large images and decodes into a buffer sized for 8-bit RGBA.
 */
#include "shell/assets/png_decode.hpp"

#include <png.h>

#include <cstring>

namespace shell {

Result<RgbaImage> decode_png_rgba(std::span<const unsigned char> file) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < sizeof kSignature || std::memcmp(file.data(), kSignature, 8) != 0) {
    return fail("the image format could not be determined");
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    return fail(image.message);
  }
  // Checked before the pixel buffer is sized: 8192 x 8192 RGBA is at most 256 MiB. The state
  // opened by begin_read is released on this path.
  if (image.width > 8192 || image.height > 8192) {
    png_image_free(&image);
    return fail("the image is larger than 8192 x 8192 pixels");
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return fail(std::move(message));
  }
  return out;
}

}  // namespace shell
