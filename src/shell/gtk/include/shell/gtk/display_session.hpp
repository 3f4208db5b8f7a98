#pragma once
// Which display GTK opens, and what the program is called on it.
namespace shell::gtk {

// The Wayland app_id: the desktop entry's file name, so the desktop finds its icon and name.
inline constexpr const char* kApplicationId = "com.dromvale.brelmora";
// The X11 window class: the desktop entry's StartupWMClass.
inline constexpr const char* kWindowClass = "Brelmora";

// Before GTK opens a display: on a Wayland compositor without layer shell, GDK's X11 back end
// (XWayland) comes first, since there a window can be placed and kept above; it falls back to
// Wayland when no X display is reachable. A GDK_BACKEND the user set is left alone.
void choose_display_backend();

// After GTK opened its display: the program's name and class, and the one line on stderr when
// the prompt cannot be placed on it.
void settle_display_session();

bool display_is_x11();
// The display is Wayland and its compositor offers wlr-layer-shell.
bool display_has_layer_shell();

}  // namespace shell::gtk
