// Desktop notifications: org.freedesktop.Notifications.Notify on the session bus, called
// directly with a short timeout, so a server that never answers holds no thread of ours.
#include <gio/gio.h>

#include "shell/gtk/services_gtk.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kServer = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Servers answer Notify at once; one that has not by then never will.
constexpr int kCallTimeoutMs = 3000;

// The default identity is the program's name (GTK sets it from argv[0]); without one, the
// executable's file name.
std::string default_app_name() {
  if (const char* name = g_get_application_name(); name != nullptr) return name;
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  gchar* name = g_path_get_basename(exe != nullptr ? exe : "brelmora");
  std::string out = name;
  g_free(name);
  g_free(exe);
  return out;
}

GVariant* notify_arguments(const Notification& notification) {
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  std::string app_name = default_app_name();
  if (notification.identity) {
    app_name = *notification.identity;
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(notification.identity->c_str()));
  }
  if (notification.sound) {
    g_variant_builder_add(&hints, "{sv}", "sound-name",
                          g_variant_new_string(notification.sound->c_str()));
  } else {
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  }
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  return g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", notification.title.c_str(),
                       notification.body.c_str(), &actions, &hints, -1);
}

std::string take_error(GError* error, const char* otherwise) {
  std::string text = error != nullptr ? error->message : otherwise;
  g_clear_error(&error);
  return text;
}

class NotificationServiceGtk final : public NotificationService {
 public:
  Result<void> display(const Notification& notification) override {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) return fail(take_error(error, "no session bus for notifications"));
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kServer, kPath, kServer, "Notify", notify_arguments(notification),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    g_object_unref(bus);
    if (reply == nullptr) return fail(take_error(error, "the notification could not be shown"));
    g_variant_unref(reply);
    return {};
  }

  void submit(const Notification& notification) override {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return;
    // The answer comes on the event loop (the default main context) and carries nothing we use.
    g_dbus_connection_call(
        bus, kServer, kPath, kServer, "Notify", notify_arguments(notification),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          GVariant* reply =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          if (reply != nullptr) g_variant_unref(reply);
        },
        nullptr);
    g_object_unref(bus);
  }
};

}  // namespace

std::unique_ptr<NotificationService> make_notification_service() {
  return std::make_unique<NotificationServiceGtk>();
}
}  // namespace shell::gtk
