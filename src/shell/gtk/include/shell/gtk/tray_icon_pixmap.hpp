#pragma once
// StatusNotifierItem icons are ARGB32 pixels in network byte order; ours arrive as RGBA.
#include <cstdint>
#include <optional>
#include <vector>

#include "shell/base/types.hpp"

namespace shell::gtk {
// None for an empty image or one whose pixel buffer does not hold width x height x 4 bytes.
std::optional<std::vector<std::uint8_t>> argb32_from_rgba(const RgbaImage& image);
}  // namespace shell::gtk
