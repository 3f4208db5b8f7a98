#include "shell/assets/embedded_icons.hpp"
#include "tray/tray.hpp"

namespace brelmora {

// Returns the icon PNG bytes embedded by the shell's asset library.
std::span<const unsigned char> tray_icon_png() { return shell::embedded_tray_icon_png(); }

}  // namespace brelmora
