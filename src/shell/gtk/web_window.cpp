#include "shell/gtk/web_window.hpp"

#include <cmath>
#include <memory>

#include "shell/gtk/page_script.hpp"
#include "shell/gtk/stderr_line.hpp"
#include "shell/gtk/window_icon.hpp"

namespace shell::gtk {

namespace {

struct GFreeDeleter {
  void operator()(gchar* text) const noexcept { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

// GTK 3 places and sizes windows in whole application pixels.
constexpr double kCoordinateLimit = 1e6;

std::optional<int> to_pixels(double value) {
  if (!std::isfinite(value) || std::fabs(value) > kCoordinateLimit) return std::nullopt;
  return static_cast<int>(std::lround(value));
}

std::string js_string_property(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text;
  if (value != nullptr && jsc_value_is_string(value)) {
    GText raw(jsc_value_to_string(value));
    if (raw) text = raw.get();
  }
  if (value != nullptr) g_object_unref(value);
  return text;
}

}  // namespace

WebWindow::WebWindow(const WindowSpec& spec, const PageSetup& setup, const WebViewShared& shared,
                     WebWindowObserver& observer)
    : label_(spec.label), address_(page_address(spec.page)), observer_(observer) {
  content_.reset(webkit_user_content_manager_new());
  g_signal_connect(content_.get(), "script-message-received::brelmora", G_CALLBACK(on_message),
                   this);
  g_signal_connect(content_.get(), "script-message-received::brelmoraConsole",
                   G_CALLBACK(on_console), this);
  webkit_user_content_manager_register_script_message_handler(content_.get(), kRequestHandler);
  webkit_user_content_manager_register_script_message_handler(content_.get(), kConsoleHandler);
  {
    const std::string script = document_start_script(setup.init_script);
    // Only pages of the program's own origin get the bridge and its per-run key.
    const gchar* const allow[] = {"brelmora://localhost/*", nullptr};
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content_.get(), user_script);
    webkit_user_script_unref(user_script);
  }

  GtkWidget* view_widget =
      shared.related != nullptr
          ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", shared.related,
                                    "user-content-manager", content_.get(), "settings",
                                    shared.settings, nullptr))
          : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared.context,
                                    "user-content-manager", content_.get(), "settings",
                                    shared.settings, nullptr));
  view_ = WEBKIT_WEB_VIEW(view_widget);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, spec.title.c_str());
  const int width = to_pixels(spec.width).value_or(1);
  const int height = to_pixels(spec.height).value_or(1);
  gtk_window_set_resizable(window_, spec.resizable);
  if (spec.resizable) {
    gtk_window_set_default_size(window_, width, height);
  } else {
    // A fixed window takes its content's request as its size.
    gtk_widget_set_size_request(view_widget, width, height);
  }
  gtk_window_set_decorated(window_, spec.decorated);
  gtk_window_set_deletable(window_, spec.closable);
  gtk_window_set_keep_above(window_, spec.always_on_top);
  gtk_window_set_keep_below(window_, spec.always_on_bottom && !spec.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, spec.skip_taskbar);
  gtk_window_set_accept_focus(window_, spec.focusable);
  gtk_window_set_focus_on_map(window_, spec.focused && spec.focusable);
  if (spec.visible_on_all_workspaces) gtk_window_stick(window_);
  if (spec.x && spec.y) {
    if (auto x = to_pixels(*spec.x), y = to_pixels(*spec.y); x && y)
      gtk_window_move(window_, *x, *y);
  } else if (spec.center) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  }
  if (spec.maximized) gtk_window_maximize(window_);
  if (spec.fullscreen) gtk_window_fullscreen(window_);
  if (spec.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window_))))
      gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  if (setup.icon) {
    if (auto icon = pixbuf_from_rgba(*setup.icon)) gtk_window_set_icon(window_, icon.get());
  }
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  gtk_container_add(GTK_CONTAINER(window_), view_widget);
  gtk_widget_show(view_widget);
  webkit_web_view_load_uri(view_, address_.c_str());
  if (spec.visible) {
    if (spec.focused && spec.focusable) {
      gtk_window_present(window_);
    } else {
      gtk_widget_show(GTK_WIDGET(window_));
    }
  }
}

WebWindow::~WebWindow() {
  if (!alive_) return;
  alive_ = false;
  disconnect();
  GtkWidget* window = GTK_WIDGET(window_);
  window_ = nullptr;
  view_ = nullptr;
  gtk_widget_destroy(window);
}

void WebWindow::disconnect() {
  if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
  if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
}

void WebWindow::destroy() {
  if (alive_) gtk_widget_destroy(GTK_WIDGET(window_));
}

Result<void> WebWindow::apply(const WindowOperation& op) {
  if (!alive_) return fail("the window " + label_ + " is gone");
  switch (op.kind) {
    case WindowOperationKind::Unminimize:
      gtk_window_deiconify(window_);
      return {};
    case WindowOperationKind::Minimize:
      gtk_window_iconify(window_);
      return {};
    case WindowOperationKind::Show:
      gtk_widget_show(GTK_WIDGET(window_));
      return {};
    case WindowOperationKind::Hide:
      gtk_widget_hide(GTK_WIDGET(window_));
      return {};
    case WindowOperationKind::SetPosition: {
      const auto x = to_pixels(op.position.x);
      const auto y = to_pixels(op.position.y);
      if (!x || !y) return fail("invalid window position");
      gtk_window_move(window_, *x, *y);
      return {};
    }
    case WindowOperationKind::SetFocus:
      gtk_window_present(window_);
      return {};
    case WindowOperationKind::Close:
      break;
  }
  return fail("unsupported window operation");
}

std::optional<Monitor> WebWindow::current_monitor() const {
  if (!alive_) return std::nullopt;
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* surface = gtk_widget_get_window(widget);
      surface != nullptr && gtk_widget_get_mapped(widget)) {
    monitor = gdk_display_get_monitor_at_window(display, surface);
  } else {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window_, &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  Monitor result;
  result.width = static_cast<std::uint32_t>(std::max(0, area.width) * scale);
  result.height = static_cast<std::uint32_t>(std::max(0, area.height) * scale);
  result.scale_factor = scale;
  result.x = area.x * scale;
  result.y = area.y * scale;
  if (const char* model = gdk_monitor_get_model(monitor)) result.name = model;
  return result;
}

void WebWindow::deliver(const Json& message) {
  if (!alive_) return;
  const std::string script = receive_call(message);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  // The owner may destroy this window while it decides; touch nothing after the call.
  const WindowLabel label = window->label_;
  window->observer_.close_requested(label);
  return TRUE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (!window->alive_) return;
  window->alive_ = false;
  window->disconnect();
  window->window_ = nullptr;
  window->view_ = nullptr;
  const WindowLabel label = window->label_;
  window->observer_.destroyed(label);  // may delete the window
}

void WebWindow::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                           gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value)) return;  // the bridge posts text only
  GText text(jsc_value_to_string(value));
  if (!text) return;
  const char* uri = window->view_ != nullptr ? webkit_web_view_get_uri(window->view_) : nullptr;
  const bool local = uri != nullptr && is_own_origin(uri);
  const WindowLabel label = window->label_;
  const std::string body = text.get();
  window->observer_.page_message(label, body, local);  // may delete the window
}

void WebWindow::on_console(WebKitUserContentManager*, WebKitJavascriptResult* result,
                           gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_object(value)) return;
  write_stderr_line(console_line(window->label_, js_string_property(value, "level"),
                                 js_string_property(value, "text")));
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A committed load is a new document: the previous one's registrations are void.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* window = static_cast<WebWindow*>(self);
  window->observer_.page_loaded(window->label_);
}

void WebWindow::on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                              gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  write_stderr_line("web process of the window " + window->label_ +
                    (reason == WEBKIT_WEB_PROCESS_CRASHED ? " crashed" : " ran out of memory") +
                    "; reloading its page");
  // Stored data lives in the persistent profile, so a reload loses nothing kept.
  const char* uri = webkit_web_view_get_uri(view);
  if (uri != nullptr && *uri != '\0') {
    webkit_web_view_reload(view);
  } else {
    webkit_web_view_load_uri(view, window->address_.c_str());
  }
}

}  // namespace shell::gtk
