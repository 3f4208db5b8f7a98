/*
 * Shows a tray icon through GtkStatusIcon, with a popup menu built from the spec's entries. Button
 * events and menu activations become calls to the spec's callbacks, and embedding changes go to
 * the callback given to the constructor. The static handlers in Signals all receive this as data,
 * which lets the destructor disconnect them by that pointer before hiding and dropping the icon.
 */
#include "shell/gtk/xembed_tray_icon.hpp"

#include <gtk/gtk.h>

#include <optional>

// GtkStatusIcon is the only XEmbed tray icon GTK 3 offers; it is deprecated in favour of
// StatusNotifierItem, which this icon only stands in for.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace shell::gtk {

struct XembedTrayIcon::Signals {
  // Handles both press and release. Buttons other than 1 to 3 return FALSE so GTK keeps handling
  // them.
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<XembedTrayIcon*>(data);
    std::optional<MouseButton> button;
    if (event->button == 1) button = MouseButton::Left;
    if (event->button == 2) button = MouseButton::Middle;
    if (event->button == 3) button = MouseButton::Right;
    if (!button) return FALSE;
    // The menu pops up on a right press before any callback check, so it appears even without
    // on_icon_event.
    if (*button == MouseButton::Right && event->type == GDK_BUTTON_PRESS) {
      // As a StatusNotifierItem host does: the menu on the right button only.
      gtk_menu_popup(GTK_MENU(self->menu_.get()), nullptr, nullptr, gtk_status_icon_position_menu,
                     self->icon_.get(), event->button, event->time);
    }
    if (!self->spec_.on_icon_event) return TRUE;
    TrayIconEvent out;
    out.button = *button;
    out.x = event->x_root;
    out.y = event->y_root;
    // Press and release set state, a double press sets kind, and any other type, such as a triple
    // press, is consumed without a callback.
    switch (event->type) {
      case GDK_BUTTON_PRESS:
        out.state = ButtonState::Pressed;
        break;
      case GDK_BUTTON_RELEASE:
        out.state = ButtonState::Released;
        break;
      case GDK_2BUTTON_PRESS:
        out.kind = TrayIconEvent::Kind::DoubleClick;
        break;
      default:
        return TRUE;
    }
    GdkRectangle area{};
    // rect stays unset when GTK cannot report the icon's geometry.
    if (gtk_status_icon_get_geometry(self->icon_.get(), nullptr, &area, nullptr)) {
      out.rect = TrayRect{static_cast<double>(area.x), static_cast<double>(area.y),
                          static_cast<double>(area.width), static_cast<double>(area.height)};
    }
    self->spec_.on_icon_event(out);
    return TRUE;
  }

  static void on_embedded(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<XembedTrayIcon*>(data);
    if (self->on_embedding_changed_) self->on_embedding_changed_();
  }

  // Reads the id attached to the item at construction and passes it on as a TrayMenuEvent.
  static void on_item(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<XembedTrayIcon*>(data);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "brelmora-id"));
    if (id != nullptr && self->spec_.on_menu_event) self->spec_.on_menu_event(TrayMenuEvent{id});
  }
};

XembedTrayIcon::XembedTrayIcon(const TrayIconSpec& spec, std::function<void()> on_embedding_changed)
    : spec_(spec), on_embedding_changed_(std::move(on_embedding_changed)) {
  icon_.reset(gtk_status_icon_new());
  GtkStatusIcon* icon = icon_.get();
  // The pixbuf wraps a GBytes copy of the pixels, with rows taken as width times 4 bytes.
  if (spec_.icon) {
    const RgbaImage& image = *spec_.icon;
    g_autoptr(GBytes) bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
    g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4));
    gtk_status_icon_set_from_pixbuf(icon, pixbuf);
  }
  gtk_status_icon_set_tooltip_text(icon, spec_.tooltip.c_str());
  gtk_status_icon_set_title(icon, spec_.tooltip.c_str());
  g_signal_connect(icon, "button-press-event", G_CALLBACK(Signals::on_button), this);
  g_signal_connect(icon, "button-release-event", G_CALLBACK(Signals::on_button), this);
  g_signal_connect(icon, "notify::embedded", G_CALLBACK(Signals::on_embedded), this);

  // Sinking the floating ref leaves menu_ holding a strong reference to the menu.
  menu_.reset(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  for (const TrayMenuEntry& entry : spec_.menu) {
    GtkWidget* item = nullptr;
    if (entry.separator) {
      item = gtk_separator_menu_item_new();
    } else {
      item = gtk_menu_item_new_with_label(entry.text.c_str());
      gtk_widget_set_sensitive(item, entry.enabled ? TRUE : FALSE);
      // The item owns its copy of the id, freed with g_free; separator items get no id and no
      // handler.
      g_object_set_data_full(G_OBJECT(item), "brelmora-id", g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(Signals::on_item), this);
    }
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), item);
  }
}

XembedTrayIcon::~XembedTrayIcon() {
  g_signal_handlers_disconnect_by_data(icon_.get(), this);
  gtk_status_icon_set_visible(icon_.get(), FALSE);
  icon_.reset();
  // Destroying the menu before menu_.reset() lets the held reference be the last one released.
  gtk_widget_destroy(menu_.get());  // the ref held here lets it go
  menu_.reset();
}

bool XembedTrayIcon::embedded() const { return gtk_status_icon_is_embedded(icon_.get()) != FALSE; }

}  // namespace shell::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
