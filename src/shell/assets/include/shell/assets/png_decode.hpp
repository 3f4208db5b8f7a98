#pragma once
#include <span>

#include "shell/base/error.hpp"
#include "shell/base/types.hpp"

namespace shell {
// Decodes a PNG file (recognised by its signature) to 8-bit RGBA pixels. The error text is the
// decoder's.
Result<RgbaImage> decode_png_rgba(std::span<const unsigned char> file);
}  // namespace shell
