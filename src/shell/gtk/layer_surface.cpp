#include "shell/gtk/layer_surface.hpp"

#include <gtk-layer-shell/gtk-layer-shell.h>

namespace shell::gtk {
namespace {

gboolean on_content_pressed(GtkWidget*, GdkEventButton*, gpointer window) {
  // Exclusive: the compositor hands the keyboard over at once (on demand would wait for a
  // second click), so keys and Tab work in the card after the first click.
  gtk_layer_set_keyboard_mode(GTK_WINDOW(window), GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
  return FALSE;  // the page gets the click as well
}

gboolean on_content_left(GtkWidget*, GdkEventCrossing* event, gpointer window) {
  // The pointer left the card: the keyboard goes back to the window the user works in (some
  // compositors keep a layer's focus whatever is clicked next).
  if (event->detail != GDK_NOTIFY_INFERIOR)
    gtk_layer_set_keyboard_mode(GTK_WINDOW(window), GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  return FALSE;
}

}  // namespace

void make_overlay_layer(GtkWindow* window, GtkWidget* content) {
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, "brelmora");
  gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_RIGHT, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_BOTTOM, TRUE);
  gtk_layer_set_exclusive_zone(window, 0);
  // Keys stay in the window the user works in while the prompt appears.
  gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  gtk_widget_add_events(content, GDK_BUTTON_PRESS_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(content, "button-press-event", G_CALLBACK(on_content_pressed), window);
  g_signal_connect(content, "leave-notify-event", G_CALLBACK(on_content_left), window);
}

void anchor_overlay_layer(GtkWindow* window, GdkMonitor* monitor, int x, int y, int width,
                          int height) {
  int right = 0;
  int bottom = 0;
  if (monitor != nullptr) {
    // The position was computed from the monitor's size alone, so its distances to the
    // corner are taken from that size too.
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    right = area.width - (x + width);
    bottom = area.height - (y + height);
  }
  gtk_layer_set_monitor(window, monitor);
  gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_RIGHT, right);
  gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_BOTTOM, bottom);
}

}  // namespace shell::gtk
