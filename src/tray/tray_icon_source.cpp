#include "shell/assets/embedded_icons.hpp"
#include "tray/tray.hpp"

namespace brelmora {

std::span<const unsigned char> tray_icon_png() {
#ifdef BRELMORA_HAVE_ASSETS
  return shell::embedded_tray_icon_png();
#else
  return {};
#endif
}

}  // namespace brelmora
