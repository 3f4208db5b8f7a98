#pragma once
// Widgets of this process's own windows, as GTK lists them; loop thread only.
#include <gtk/gtk.h>

#include <string>

namespace gtk_test {

// The child of the top-level window titled `title`; nullptr when there is none.
inline GtkWidget* window_content(const std::string& title) {
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* it = all; it != nullptr; it = it->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(it->data));
    if (t != nullptr && title == t) found = gtk_bin_get_child(GTK_BIN(it->data));
  }
  g_list_free(all);
  return found;
}

}  // namespace gtk_test
