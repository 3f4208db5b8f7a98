#pragma once
// The tray's menu exported over com.canonical.dbusmenu with libdbusmenu-glib.
#include <functional>
#include <string>
#include <vector>

#include "shell/gtk/gobject_ref.hpp"
#include "shell/services/services.hpp"

using DbusmenuServer = struct _DbusmenuServer;
using DbusmenuMenuitem = struct _DbusmenuMenuitem;

namespace shell::gtk {

class DbusmenuMenu {
 public:
  // `on_clicked` gets the entry's id, on the thread that runs the default main context.
  DbusmenuMenu(const std::string& object_path, const std::vector<TrayMenuEntry>& entries,
               std::function<void(const std::string& id)> on_clicked);
  ~DbusmenuMenu();  // unexports the menu
  DbusmenuMenu(const DbusmenuMenu&) = delete;
  DbusmenuMenu& operator=(const DbusmenuMenu&) = delete;

  struct Binding;
  void dispatch(const std::string& id) const;

 private:
  GObjectRef<DbusmenuMenuitem> root_;
  GObjectRef<DbusmenuServer> server_;  // goes first: it exports the root
  std::function<void(const std::string&)> on_clicked_;
};

}  // namespace shell::gtk
