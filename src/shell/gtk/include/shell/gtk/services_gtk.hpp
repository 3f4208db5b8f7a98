#pragma once
// The Linux desktop services the GTK back end holds.
#include <chrono>
#include <memory>

#include "shell/services/services.hpp"

namespace shell::gtk {
// Freedesktop notifications over D-Bus, with a short call timeout.
std::unique_ptr<NotificationService> make_notification_service();
// StatusNotifierItem + com.canonical.dbusmenu on the session bus; re-registers with the
// StatusNotifierWatcher whenever its owner changes.
std::unique_ptr<TrayService> make_tray_service();
// How long a later start keeps trying to hand over to a running instance that does not answer
// (stopped, or busy) before it ends all the same.
inline constexpr std::chrono::milliseconds kHandoverPatience{10'000};
// flock on "<runtime dir>/<identifier>-sim" and a Unix stream socket "<identifier>-sic".
std::unique_ptr<SingleInstanceService> make_single_instance_service(
    std::chrono::milliseconds patience = kHandoverPatience);
}  // namespace shell::gtk
