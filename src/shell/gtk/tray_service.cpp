// The tray icon as a StatusNotifierItem on the session bus, with its menu over dbusmenu.
// Registers with org.kde.StatusNotifierWatcher whenever a watcher owns that name, so a
// restarted panel gets the item back. Without a watcher, or with one that no host (a panel
// that shows items) stands behind, the same icon goes to an XEmbed tray.
#include <gdk/gdk.h>
#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/line_write.hpp"
#include "shell/gtk/dbusmenu_menu.hpp"
#include "shell/gtk/display_session.hpp"
#include "shell/gtk/services_gtk.hpp"
#include "shell/gtk/tray_icon_pixmap.hpp"
#include "shell/gtk/xembed_tray_icon.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/StatusNotifierItem/Menu";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// A panel that restarts takes the watcher name back within this time; longer, and the icon
// goes to an XEmbed tray meanwhile.
constexpr guint kWatcherReturnMs = 3000;
// An XEmbed tray takes a new icon in at once; one that has not after this time is not there.
constexpr guint kEmbedWaitMs = 2000;

constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

std::string error_text(const GError* error) {
  return error != nullptr ? error->message : "unknown D-Bus error";
}

class TrayServiceGtk final : public TrayService {
 public:
  ~TrayServiceGtk() override { remove_all(); }

  Result<void> add_icon(TrayIconSpec spec) override {
    if (connection_ != nullptr) return fail("the tray icon is already in the notification area");
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (connection == nullptr)
      return fail("no session bus for the tray icon: " + error_text(error));

    static std::atomic<unsigned> counter{0};
    bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" +
                std::to_string(++counter);
    spec_ = std::move(spec);
    if (spec_.icon) pixmap_ = argb32_from_rgba(*spec_.icon);  // unusable pixels: no image

    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kItemXml, &error);
    if (node == nullptr) return fail(error_text(error));
    static const GDBusInterfaceVTable vtable{
        &TrayServiceGtk::on_method_call, &TrayServiceGtk::on_get_property, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection, kItemPath, node->interfaces[0],
                                                      &vtable, this, nullptr, &error);
    if (registration_ == 0)
      return fail("the tray icon could not be exported: " + error_text(error));
    connection_ = static_cast<GDBusConnection*>(g_steal_pointer(&connection));

    if (auto owned = request_name(); !owned) {
      remove_all();
      return owned;
    }
    menu_ = std::make_unique<DbusmenuMenu>(kMenuPath, spec_.menu, [this](const std::string& id) {
      if (spec_.on_menu_event) spec_.on_menu_event(TrayMenuEvent{id});
    });
    cancellable_ = g_cancellable_new();
    // Reports the present owner (or none) soon, then every change of owner.
    watch_ = g_bus_watch_name_on_connection(
        connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        &TrayServiceGtk::on_watcher_appeared, &TrayServiceGtk::on_watcher_vanished, this, nullptr);
    return {};
  }

  bool reachable() const override {
    if (connection_ == nullptr) return false;
    return (watcher_present_ && host_registered_) || (fallback_ && fallback_->embedded());
  }

  void remove_all() override {
    if (connection_ == nullptr) return;
    if (watch_ != 0) g_bus_unwatch_name(watch_);
    watch_ = 0;
    unsubscribe_host_signals();
    clear_source(fallback_timer_);
    clear_source(check_timer_);
    fallback_.reset();
    if (cancellable_ != nullptr) {
      g_cancellable_cancel(cancellable_);
      g_clear_object(&cancellable_);
    }
    menu_.reset();
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
    registration_ = 0;
    if (name_owned_) {
      // Taken only to be released.
      [[maybe_unused]] g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "ReleaseName", g_variant_new("(s)", bus_name_.c_str()), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      name_owned_ = false;
    }
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    g_clear_object(&connection_);
  }

 private:
  Result<void> request_name() {
    g_autoptr(GError) error = nullptr;
    constexpr guint32 kDoNotQueue = 4;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", bus_name_.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) return fail("the tray icon's bus name was refused: " + error_text(error));
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    if (result != 1) return fail("the tray icon's bus name " + bus_name_ + " is taken");
    name_owned_ = true;
    return {};
  }

  static void clear_source(guint& source) {
    if (source != 0) g_source_remove(source);
    source = 0;
  }

  void show_fallback() {
    clear_source(fallback_timer_);
    // GtkStatusIcon needs GTK on an X11 display; elsewhere there is only the bus.
    if (!fallback_ && display_is_x11()) {
      fallback_ = std::make_unique<XembedTrayIcon>(spec_, [this] {
        if (!reachable()) check_reachable_later();
      });
    }
    check_reachable_later();
  }

  // Says once per run, on stderr, that no notification area shows the icon.
  void check_reachable_later() {
    if (said_unreachable_ || check_timer_ != 0) return;
    check_timer_ = g_timeout_add(
        kEmbedWaitMs,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<TrayServiceGtk*>(data);
          self->check_timer_ = 0;
          if (!self->reachable() && !self->said_unreachable_) {
            self->said_unreachable_ = true;
            write_error_line(
                "no notification area: neither a StatusNotifierWatcher nor an XEmbed tray "
                "shows the tray icon; closing the main window minimises it");
          }
          return G_SOURCE_REMOVE;
        },
        this);
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<TrayServiceGtk*>(data);
    const bool shown = self->watcher_present_ && self->host_registered_;
    self->watcher_present_ = false;
    self->host_registered_ = false;
    ++self->watcher_generation_;
    self->unsubscribe_host_signals();
    if (!shown) {  // none at start, or one that showed nothing: the fallback is the icon
      self->show_fallback();
      return;
    }
    clear_source(self->fallback_timer_);
    self->fallback_timer_ = g_timeout_add(
        kWatcherReturnMs,
        [](gpointer service) -> gboolean {
          auto* tray = static_cast<TrayServiceGtk*>(service);
          tray->fallback_timer_ = 0;
          tray->show_fallback();
          return G_SOURCE_REMOVE;
        },
        self);
  }

  static void on_watcher_appeared(GDBusConnection* connection, const gchar*, const gchar* owner,
                                  gpointer data) {
    auto* self = static_cast<TrayServiceGtk*>(data);
    self->watcher_present_ = true;
    self->host_registered_ = false;
    const unsigned generation = ++self->watcher_generation_;
    clear_source(self->fallback_timer_);
    // A watcher shows nothing by itself: the icon leaves the XEmbed tray only once a host is
    // behind it. Subscribed before asking, so a host that comes in between is not missed.
    self->unsubscribe_host_signals();
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
      self->host_signals_.push_back(g_dbus_connection_signal_subscribe(
          connection, owner, kWatcherName, signal, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
          &TrayServiceGtk::on_host_signal, self, nullptr));
    }
    self->ask_host_registered(owner, generation);
    // Asked after the host question, so the watcher answers that first: by the time anyone sees
    // the item registered, whether a host shows it is on its way to us.
    // The watcher's answer carries nothing we need; a refusal leaves the item on the bus.
    g_dbus_connection_call(connection, owner, kWatcherPath, kWatcherName,
                           "RegisterStatusNotifierItem",
                           g_variant_new("(s)", self->bus_name_.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, self->cancellable_, nullptr, nullptr);
  }

  struct HostQuestion {
    TrayServiceGtk* self;
    unsigned generation;
  };

  void ask_host_registered(const char* owner, unsigned generation) {
    g_dbus_connection_call(connection_, owner, kWatcherPath, "org.freedesktop.DBus.Properties",
                           "Get",
                           g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
                           &TrayServiceGtk::on_host_answer, new HostQuestion{this, generation});
  }

  static void on_host_answer(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<HostQuestion> question(static_cast<HostQuestion*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // Cancelled: the service was removed and may be gone.
    if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    bool registered = false;  // a watcher that cannot say counts as showing nothing
    if (reply != nullptr) {
      g_autoptr(GVariant) value = nullptr;
      g_variant_get(reply, "(v)", &value);
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        registered = g_variant_get_boolean(value) != FALSE;
    }
    TrayServiceGtk* self = question->self;
    if (question->generation != self->watcher_generation_) return;  // asked of another owner
    self->host_known(registered);
  }

  static void on_host_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                             const gchar* signal, GVariant*, gpointer data) {
    auto* self = static_cast<TrayServiceGtk*>(data);
    if (!self->watcher_present_) return;
    if (std::string(signal) == "StatusNotifierHostRegistered") {
      self->host_known(true);
    } else {
      // Another host may remain: the watcher says.
      self->ask_host_registered(sender, self->watcher_generation_);
    }
  }

  void host_known(bool registered) {
    host_registered_ = registered;
    if (registered) {
      fallback_.reset();
    } else {
      show_fallback();
    }
  }

  void unsubscribe_host_signals() {
    for (const guint id : host_signals_) g_dbus_connection_signal_unsubscribe(connection_, id);
    host_signals_.clear();
  }

  void icon_event(MouseButton button, ButtonState state, gint32 x, gint32 y) const {
    if (!spec_.on_icon_event) return;
    TrayIconEvent event;
    event.kind = TrayIconEvent::Kind::Click;
    event.button = button;
    event.state = state;
    event.x = x;
    event.y = y;
    spec_.on_icon_event(event);
  }

  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer data) {
    const auto* self = static_cast<TrayServiceGtk*>(data);
    // Answer first: a handler may block the loop (the prompt item waits 200 ms).
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::string name = method;
    std::optional<MouseButton> button;
    if (name == "Activate") button = MouseButton::Left;
    if (name == "SecondaryActivate") button = MouseButton::Middle;
    if (name == "ContextMenu") button = MouseButton::Right;
    if (!button) return;  // Scroll
    gint32 x = 0;
    gint32 y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    // A host reports a whole click; our handlers expect its press and its release.
    self->icon_event(*button, ButtonState::Pressed, x, y);
    self->icon_event(*button, ButtonState::Released, x, y);
  }

  GVariant* pixmap_variant() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    if (pixmap_) {
      GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap_->data(),
                                                  pixmap_->size(), sizeof(std::uint8_t));
      g_variant_builder_add(&builder, "(ii@ay)", static_cast<gint32>(spec_.icon->width),
                            static_cast<gint32>(spec_.icon->height), bytes);
    }
    return g_variant_builder_end(&builder);
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError** error, gpointer data) {
    const auto* self = static_cast<TrayServiceGtk*>(data);
    const std::string name = property;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(self->spec_.id.c_str());
    if (name == "Title") return g_variant_new_string(self->spec_.tooltip.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
        name == "IconThemePath") {
      return g_variant_new_string("");
    }
    if (name == "IconPixmap") return self->pixmap_variant();
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
      return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    }
    if (name == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "",
                           g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           self->spec_.tooltip.c_str(), "");
    }
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }

  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  guint watch_ = 0;
  bool name_owned_ = false;
  GCancellable* cancellable_ = nullptr;
  std::string bus_name_;
  TrayIconSpec spec_;
  std::optional<std::vector<std::uint8_t>> pixmap_;
  std::unique_ptr<DbusmenuMenu> menu_;
  std::unique_ptr<XembedTrayIcon> fallback_;
  bool watcher_present_ = false;
  bool host_registered_ = false;     // what the present watcher last said
  unsigned watcher_generation_ = 0;  // one per change of owner: late answers are dropped
  std::vector<guint> host_signals_;
  guint fallback_timer_ = 0;
  guint check_timer_ = 0;
  bool said_unreachable_ = false;
};

}  // namespace

std::unique_ptr<TrayService> make_tray_service() { return std::make_unique<TrayServiceGtk>(); }
}  // namespace shell::gtk
