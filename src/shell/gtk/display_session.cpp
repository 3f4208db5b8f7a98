#include "shell/gtk/display_session.hpp"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "shell/core/line_write.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kLayerShellInterface = "zwlr_layer_shell_v1";

void on_global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  if (std::strcmp(interface, kLayerShellInterface) == 0) *static_cast<bool*>(data) = true;
}
void on_global_remove(void*, wl_registry*, uint32_t) {}

// Whether the compositor GDK would reach offers layer shell; none when no compositor answers.
// The same connection rule as GDK's (WAYLAND_DISPLAY, else wayland-0 in XDG_RUNTIME_DIR).
std::optional<bool> wayland_layer_shell() {
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr && std::getenv("WAYLAND_SOCKET") == nullptr)
    return std::nullopt;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return std::nullopt;
  bool found = false;
  static const wl_registry_listener listener{&on_global, &on_global_remove};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &found);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) return std::nullopt;
  return found;
}

}  // namespace

void choose_display_backend() {
  if (std::getenv("GDK_BACKEND") != nullptr) return;  // the user's choice
  const std::optional<bool> layer_shell = wayland_layer_shell();
  // No compositor: X11 as before. Layer shell: Wayland, GDK's first choice anyway.
  if (!layer_shell || *layer_shell) return;
  gdk_set_allowed_backends("x11,wayland");
}

bool display_is_x11() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

bool display_has_layer_shell() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_WAYLAND_DISPLAY(display) && gtk_layer_is_supported();
}

void settle_display_session() {
  // The X11 class; GDK would make it "Com.dromvale.brelmora" from the program name.
  gdk_set_program_class(kWindowClass);
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display) && !gtk_layer_is_supported()) {
    write_error_line(
        "Brelmora: this Wayland compositor offers no layer shell and no X display is reachable: "
        "the prompt window cannot be placed at the bottom-right of the screen nor kept above "
        "other windows");
  }
}

}  // namespace shell::gtk
