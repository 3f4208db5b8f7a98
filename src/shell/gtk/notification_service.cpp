// Desktop notifications: org.freedesktop.Notifications.Notify on the session bus, called
// directly with a short timeout, so a server that never answers holds no thread of ours.
#include <gio/gio.h>

#include <string>
#include <vector>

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
  g_autofree gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  g_autofree gchar* name = g_path_get_basename(exe != nullptr ? exe : "brelmora");
  return name;
}

// Where the icon theme would find it: hicolor, in the user's or a system data folder.
bool theme_icon_installed(const std::string& name) {
  std::vector<std::string> roots{g_get_user_data_dir()};
  for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
    roots.emplace_back(*dir);
  }
  for (const std::string& root : roots) {
    g_autofree gchar* theme = g_build_filename(root.c_str(), "icons", "hicolor", nullptr);
    g_autoptr(GDir) sizes = g_dir_open(theme, 0, nullptr);
    bool found = false;
    for (const gchar* size = sizes != nullptr ? g_dir_read_name(sizes) : nullptr;
         size != nullptr && !found; size = g_dir_read_name(sizes)) {
      for (const char* ext : {".png", ".svg"}) {
        const std::string file = name + ext;
        g_autofree gchar* path = g_build_filename(theme, size, "apps", file.c_str(), nullptr);
        found = found || g_file_test(path, G_FILE_TEST_IS_REGULAR);
      }
    }
    if (found) return true;
  }
  return false;
}

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, pixels.
GVariant* image_data(const RgbaImage& image) {
  GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, image.pixels.data(),
                                               image.pixels.size(), sizeof(std::uint8_t));
  const auto width = static_cast<gint32>(image.width);
  return g_variant_new("(iiibii@ay)", width, static_cast<gint32>(image.height), width * 4, TRUE, 8,
                       4, pixels);
}

bool usable(const RgbaImage& image) {
  return image.width > 0 && image.height > 0 && image.width <= 1024 && image.height <= 1024 &&
         image.pixels.size() == static_cast<std::size_t>(image.width) * image.height * 4;
}

GVariant* notify_arguments(const Notification& notification) {
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  const std::string app_name =
      notification.app_name.empty() ? default_app_name() : notification.app_name;
  std::string app_icon;
  if (!notification.icon_name.empty() && theme_icon_installed(notification.icon_name)) {
    app_icon = notification.icon_name;
  } else if (notification.image && usable(*notification.image)) {
    g_variant_builder_add(&hints, "{sv}", "image-data", image_data(*notification.image));
  }
  if (notification.identity) {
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
  return g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, app_icon.c_str(),
                       notification.title.c_str(), notification.body.c_str(), &actions, &hints, -1);
}

std::string error_text(const GError* error, const char* otherwise) {
  return error != nullptr ? error->message : otherwise;
}

class NotificationServiceGtk final : public NotificationService {
 public:
  Result<void> display(const Notification& notification) override {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) return fail(error_text(error, "no session bus for notifications"));
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, kServer, kPath, kServer, "Notify", notify_arguments(notification),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (reply == nullptr) return fail(error_text(error, "the notification could not be shown"));
    return {};
  }

  void submit(const Notification& notification) override {
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return;
    // The answer comes on the event loop (the default main context) and carries nothing we use.
    g_dbus_connection_call(
        bus, kServer, kPath, kServer, "Notify", notify_arguments(notification),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          // Taken only to be released.
          [[maybe_unused]] g_autoptr(GVariant) reply =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        },
        nullptr);
  }
};

}  // namespace

std::unique_ptr<NotificationService> make_notification_service() {
  return std::make_unique<NotificationServiceGtk>();
}
}  // namespace shell::gtk
