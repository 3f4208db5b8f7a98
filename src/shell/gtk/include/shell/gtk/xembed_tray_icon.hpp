#pragma once
// The tray icon as an XEmbed system-tray icon (GtkStatusIcon), for trays without a
// StatusNotifierWatcher: the same image, tooltip, clicks and menu as the StatusNotifierItem.
#include <functional>

#include "shell/gtk/gobject_ref.hpp"
#include "shell/services/services.hpp"

using GtkStatusIcon = struct _GtkStatusIcon;
using GtkWidget = struct _GtkWidget;

namespace shell::gtk {

class XembedTrayIcon {
 public:
  // `spec` must outlive the icon. `on_embedding_changed` runs whenever a tray takes the icon in
  // or lets it go. Shown from the start and until destroyed (GTK's tray window does not survive
  // being hidden and shown cleanly). Needs GTK on an X11 display; elsewhere it never embeds.
  XembedTrayIcon(const TrayIconSpec& spec, std::function<void()> on_embedding_changed);
  ~XembedTrayIcon();
  XembedTrayIcon(const XembedTrayIcon&) = delete;
  XembedTrayIcon& operator=(const XembedTrayIcon&) = delete;

  // A tray holds the icon now.
  bool embedded() const;

  struct Signals;

 private:
  const TrayIconSpec& spec_;
  std::function<void()> on_embedding_changed_;
  GObjectRef<GtkStatusIcon> icon_;
  GObjectRef<GtkWidget> menu_;  // sunk: held here, not by a container
};

}  // namespace shell::gtk
