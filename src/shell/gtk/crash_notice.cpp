/*
 * Swaps a stopped web view in its window for an opaque notice with a reload button, and swaps it
 * back later. show stores a reference to the view in kept_ before taking the view out, so it
 * survives off-screen. hide puts it back. discard destroys it instead. All three do nothing unless
 * shown() holds, and the button calls on_reload_.
 */
#include "shell/gtk/crash_notice.hpp"

#include <string>

#include "shell/core/backend.hpp"

namespace shell::gtk {

void CrashNotice::show(GtkWindow* window, WebKitWebView* view) {
  if (shown()) return;
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_container_set_border_width(GTK_CONTAINER(box), 16);
  const std::string notice(kPageStoppedText);
  GtkWidget* text = gtk_label_new(notice.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
  GtkWidget* button = gtk_button_new_with_label("Recharger");
  gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
  g_signal_connect(button, "clicked", G_CALLBACK(on_reload_clicked), this);
  gtk_box_pack_start(GTK_BOX(box), text, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  // A transparent window needs an opaque notice to be read.
  GtkWidget* frame = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(frame), box);
  // The reference must be taken before removal, because gtk_container_remove drops the window's
  // reference and would otherwise finalize the view.
  kept_.reset(WEBKIT_WEB_VIEW(g_object_ref(view)));
  gtk_container_remove(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), frame);
  gtk_widget_show_all(frame);
  // A widget must be allowed to be the default before it can grab the default.
  gtk_widget_set_can_default(button, TRUE);
  gtk_widget_grab_default(button);  // Enter reloads
  gtk_widget_grab_focus(button);
  frame_ = frame;
}

void CrashNotice::hide(GtkWindow* window, WebKitWebView* view) {
  if (!shown()) return;
  GtkWidget* frame = frame_;
  frame_ = nullptr;
  gtk_container_remove(GTK_CONTAINER(window), frame);  // destroys it: no other ref
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  kept_.reset();
}

void CrashNotice::discard(WebKitWebView* view) {
  if (!shown()) return;
  // kept_ is released after the destroy, so the view is finalized once both of its references are
  // gone.
  if (view != nullptr) gtk_widget_destroy(GTK_WIDGET(view));
  kept_.reset();
  frame_ = nullptr;
}

void CrashNotice::on_reload_clicked(GtkButton*, gpointer self) {
  static_cast<CrashNotice*>(self)->on_reload_();
}

}  // namespace shell::gtk
