#include "gtk_test_support.hpp"
#include "private_desktop.hpp"

// Last, and apart from the tests: X11's headers define macros (None, Bool, Status) that clash
// with names in the headers above and in gtest.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace gtk_test {

std::optional<unsigned long> own_x_window_here(const std::string& title) {
  std::optional<unsigned long> found;
  GList* all = gtk_window_list_toplevels();
  for (GList* at = all; at != nullptr; at = at->next) {
    GtkWindow* window = GTK_WINDOW(at->data);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk != nullptr && g_strcmp0(gtk_window_get_title(window), title.c_str()) == 0)
      found = gdk_x11_window_get_xid(gdk);
  }
  g_list_free(all);
  gdk_display_flush(gdk_display_get_default());
  return found;
}

std::optional<unsigned long> own_x_window(Driver& d, const std::string& title) {
  std::optional<unsigned long> found;
  d.on_loop([&] { found = own_x_window_here(title); });
  return found;
}

}  // namespace gtk_test
