/*
 * Publishes tray menu entries as a dbusmenu tree on the given object path and routes clicks back
 * by id. The constructor appends one child to root_ per entry. Separators are marked by type;
 * other items get their label and enabled state, plus a heap Binding holding their id. The server
 * then exports root_. A click on an enabled item reaches dispatch, which calls on_clicked_ if it
 * is set.
 */
#include "shell/gtk/dbusmenu_menu.hpp"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

namespace shell::gtk {

// Pairs one item's activation signal with this menu and the entry id the item stands for; the
// signal connection owns it.
struct DbusmenuMenu::Binding {
  DbusmenuMenu* menu;
  std::string id;
};

namespace {

void on_item_activated(DbusmenuMenuitem* item, guint, gpointer data) {
  auto* binding = static_cast<DbusmenuMenu::Binding*>(data);
  // A host may still send "clicked" for an entry it shows greyed out.
  if (!dbusmenu_menuitem_property_get_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED)) return;
  binding->menu->dispatch(binding->id);
}

// This is the connection's destroy notify: the Binding is freed when the handler is disconnected
// or the item goes away.
void free_binding(gpointer data, GClosure*) { delete static_cast<DbusmenuMenu::Binding*>(data); }

}  // namespace

DbusmenuMenu::DbusmenuMenu(const std::string& object_path,
                           const std::vector<TrayMenuEntry>& entries,
                           std::function<void(const std::string& id)> on_clicked)
    : on_clicked_(std::move(on_clicked)) {
  root_.reset(dbusmenu_menuitem_new());
  for (const auto& entry : entries) {
    const GObjectRef<DbusmenuMenuitem> item(dbusmenu_menuitem_new());
    if (entry.separator) {
      dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_TYPE,
                                     DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_LABEL, entry.text.c_str());
      dbusmenu_menuitem_property_set_bool(item.get(), DBUSMENU_MENUITEM_PROP_ENABLED,
                                          entry.enabled);
      // Separators get no handler, so they never dispatch.
      g_signal_connect_data(item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                            G_CALLBACK(on_item_activated), new Binding{this, entry.id},
                            free_binding, GConnectFlags{});
    }
    dbusmenu_menuitem_child_append(root_.get(), item.get());  // the root holds it from here
  }
  server_.reset(dbusmenu_server_new(object_path.c_str()));
  dbusmenu_server_set_root(server_.get(), root_.get());
}

DbusmenuMenu::~DbusmenuMenu() = default;

void DbusmenuMenu::dispatch(const std::string& id) const {
  if (on_clicked_) on_clicked_(id);
}

}  // namespace shell::gtk
