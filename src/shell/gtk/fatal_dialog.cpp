// A start-up failure seen by the user: the message of its report in a dialog, when a display
// can be opened. Someone who starts the program from a menu never sees standard error.
#include <gtk/gtk.h>

#include <string>

#include "shell/gtk/fatal_dialog.hpp"

namespace shell::gtk {

void show_fatal_dialog(std::string_view message) {
  if (!gtk_init_check(nullptr, nullptr)) return;
  const std::string text(message);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Brelmora");
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  // Selectable and selected, so the message can be copied into a report at once; Enter and
  // Escape still close the dialog.
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
  if (labels != nullptr && GTK_IS_LABEL(labels->data)) {
    gtk_label_set_selectable(GTK_LABEL(labels->data), TRUE);
    gtk_widget_grab_focus(GTK_WIDGET(labels->data));
  }
  g_list_free(labels);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace shell::gtk
