#pragma once
// The Linux desktop services the GTK back end holds.
#include <memory>

#include "shell/services.hpp"

namespace shell::gtk {
// Freedesktop notifications over D-Bus, with a short call timeout.
std::unique_ptr<NotificationService> make_notification_service();
// StatusNotifierItem + com.canonical.dbusmenu on the session bus; re-registers with the
// StatusNotifierWatcher whenever its owner changes.
std::unique_ptr<TrayService> make_tray_service();
// flock on "<runtime dir>/<identifier>-sim" and a Unix stream socket "<identifier>-sic".
std::unique_ptr<SingleInstanceService> make_single_instance_service();
}  // namespace shell::gtk
