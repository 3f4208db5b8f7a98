#pragma once
// An overlay window as a wlr-layer-shell surface, for Wayland compositors that offer it: the
// overlay layer, anchored to the bottom-right corner of a monitor, its position given as margins.
#include <gtk/gtk.h>

namespace shell::gtk {

// Before the window is realised. It takes no keyboard until the user clicks `content`, and
// gives it back when the pointer leaves it.
void make_overlay_layer(GtkWindow* window, GtkWidget* content);

// Puts the window's bottom-right corner where a window of that size at the desktop position
// (x, y) would have it, all in logical units, on `monitor` (none: the compositor's choice).
void anchor_overlay_layer(GtkWindow* window, GdkMonitor* monitor, int x, int y, int width,
                          int height);

}  // namespace shell::gtk
