// Desktop notifications through libnotify (org.freedesktop.Notifications).
#include <glib.h>
#include <libnotify/notify.h>

#include <mutex>

#include "shell/gtk/services_gtk.hpp"

namespace shell::gtk {
namespace {

// libnotify keeps global state (its app name, its D-Bus proxy); pool threads take turns.
std::mutex& libnotify_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The default identity is the program's name (GTK sets it from argv[0]); libnotify cannot
// derive it by itself, so it is always passed. Without one, the executable's file name.
bool init_libnotify() {
  if (notify_is_initted()) return true;
  if (const char* name = g_get_application_name(); name != nullptr) return notify_init(name);
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  gchar* name = g_path_get_basename(exe != nullptr ? exe : "brelmora");
  const bool ok = notify_init(name);
  g_free(name);
  g_free(exe);
  return ok;
}

gboolean release_on_loop(gpointer notification) {
  g_object_unref(notification);
  return G_SOURCE_REMOVE;
}

class NotificationServiceGtk final : public NotificationService {
 public:
  Result<void> display(const Notification& notification) override {
    const std::lock_guard lock(libnotify_mutex());
    if (!init_libnotify()) {
      return fail("the notification service could not be initialised");
    }
    NotifyNotification* shown =
        notify_notification_new(notification.title.c_str(), notification.body.c_str(), nullptr);
    if (notification.identity) {
      notify_notification_set_app_name(shown, notification.identity->c_str());
      notify_notification_set_hint(shown, "desktop-entry",
                                   g_variant_new_string(notification.identity->c_str()));
    }
    if (notification.sound) {
      notify_notification_set_hint(shown, "sound-name",
                                   g_variant_new_string(notification.sound->c_str()));
    } else {
      notify_notification_set_hint(shown, "suppress-sound", g_variant_new_boolean(TRUE));
    }

    GError* error = nullptr;
    const gboolean ok = notify_notification_show(shown, &error);
    // libnotify delivers the server's signals for this object on the default main context;
    // dropping our reference there keeps it alive until no such delivery can be running.
    g_idle_add(release_on_loop, shown);
    if (!ok) {
      Error failure{error != nullptr ? error->message : "the notification could not be shown"};
      g_clear_error(&error);
      return std::unexpected(std::move(failure));
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<NotificationService> make_notification_service() {
  return std::make_unique<NotificationServiceGtk>();
}
}  // namespace shell::gtk
