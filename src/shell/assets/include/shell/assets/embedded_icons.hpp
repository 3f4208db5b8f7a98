#pragma once
// Icon artwork linked into the executable, generated from icons/ at build time.
#include <span>

namespace shell {
// The tray icon: a 32 x 32 RGBA PNG file.
std::span<const unsigned char> embedded_tray_icon_png();
// The default window icon: 32 x 32 pixels of raw 8-bit RGBA (4,096 bytes), same artwork.
std::span<const unsigned char> embedded_window_icon_rgba();
}  // namespace shell
