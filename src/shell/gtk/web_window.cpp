#include "shell/gtk/web_window.hpp"

#include <cmath>
#include <memory>

#include "shell/gtk/display_session.hpp"
#include "shell/gtk/layer_surface.hpp"
#include "shell/gtk/page_script.hpp"
#include "shell/gtk/stderr_line.hpp"
#include "shell/gtk/window_icon.hpp"

namespace shell::gtk {

namespace {

// GTK 3 places and sizes windows in whole application pixels.
constexpr double kCoordinateLimit = 1e6;

std::optional<int> to_pixels(double value) {
  if (!std::isfinite(value) || std::fabs(value) > kCoordinateLimit) return std::nullopt;
  return static_cast<int>(std::lround(value));
}

std::string js_string_property(JSCValue* object, const char* name) {
  g_autoptr(JSCValue) value = jsc_value_object_get_property(object, name);
  if (value == nullptr || !jsc_value_is_string(value)) return {};
  g_autofree gchar* text = jsc_value_to_string(value);
  return text != nullptr ? text : "";
}

}  // namespace

WebWindow::WebWindow(const WindowSpec& spec, const PageSetup& setup, const WebViewShared& shared,
                     WebWindowObserver& observer)
    : label_(spec.label),
      address_(page_address(spec.page)),
      observer_(observer),
      quiet_retry_(shared.quiet_retry) {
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
    g_autoptr(WebKitUserScript) user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content_.get(), user_script);
  }

  // The pages' own sounds (the eye exercise's chime) start from a timer, never from a click,
  // which the default policy would refuse.
  g_autoptr(WebKitWebsitePolicies) policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  GtkWidget* view_widget =
      shared.related != nullptr
          ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", shared.related,
                                    "user-content-manager", content_.get(), "settings",
                                    shared.settings, "website-policies", policies, nullptr))
          : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared.context,
                                    "user-content-manager", content_.get(), "settings",
                                    shared.settings, "website-policies", policies, nullptr));
  view_ = WEBKIT_WEB_VIEW(view_widget);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  // Only the program's own pages are shown: no other site, file or new window.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // A dropped file would be opened in place of the page; the pages take no drops.
  gtk_drag_dest_unset(view_widget);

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
  if (spec.overlay && display_has_layer_shell()) {
    make_overlay_layer(window_, view_widget);
    layer_size_ = {width, height};
  }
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
    shape_ = std::make_unique<CardShape>(window_, view_);
  }
  if (setup.icon) {
    if (auto icon = pixbuf_from_rgba(*setup.icon)) gtk_window_set_icon(window_, icon.get());
  }
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map_event), this);
  g_signal_connect(window_, "unmap-event", G_CALLBACK(on_unmap_event), this);

  gtk_container_add(GTK_CONTAINER(window_), view_widget);
  gtk_widget_show(view_widget);
  webkit_web_view_load_uri(view_, address_.c_str());
  if (spec.visible)
    initial_show_ = spec.focused && spec.focusable ? InitialShow::Present : InitialShow::Show;
}

void WebWindow::show_initially() {
  if (!alive_) return;
  const InitialShow how = initial_show_;
  initial_show_ = InitialShow::None;
  if (how == InitialShow::Present) gtk_window_present(window_);
  if (how == InitialShow::Show) gtk_widget_show(GTK_WIDGET(window_));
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
  shape_.reset();
  if (reload_source_ != 0) g_source_remove(reload_source_);
  reload_source_ = 0;
  if (retry_source_ != 0) g_source_remove(retry_source_);
  retry_source_ = 0;
  if (deliveries_source_ != 0) g_source_remove(deliveries_source_);
  deliveries_source_ = 0;
  deliveries_.clear();
  if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
  if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
  if (notice_ != nullptr) {
    // The web view is out of the window while the notice shows: it goes with its last ref.
    if (view_ != nullptr) gtk_widget_destroy(GTK_WIDGET(view_));
    view_out_.reset();
    notice_ = nullptr;
  }
}

void WebWindow::destroy() {
  if (alive_) gtk_widget_destroy(GTK_WIDGET(window_));
}

Result<void> WebWindow::apply(const WindowOperation& op) {
  if (!alive_) return fail("the window " + label_ + " is gone");
  switch (op.kind) {
    case WindowOperationKind::Unminimize:
      minimize_on_map_ = false;
      gtk_window_deiconify(window_);
      return {};
    case WindowOperationKind::Minimize:
      // Asked before the map has come back, the request can reach a window manager that has
      // not taken the window in yet, and be dropped: it is asked again once the map is known.
      if (map_pending()) minimize_on_map_ = true;
      gtk_window_iconify(window_);
      return {};
    case WindowOperationKind::Show:
      return_to_place();
      gtk_widget_show(GTK_WIDGET(window_));
      return {};
    case WindowOperationKind::Hide:
      if (gtk_widget_get_visible(GTK_WIDGET(window_))) {
        int x = 0;
        int y = 0;
        gtk_window_get_position(window_, &x, &y);
        place_ = {x, y};
      }
      minimize_on_map_ = false;
      gtk_widget_hide(GTK_WIDGET(window_));
      return {};
    case WindowOperationKind::SetPosition: {
      const auto x = to_pixels(op.position.x);
      const auto y = to_pixels(op.position.y);
      if (!x || !y) return fail("invalid window position");
      if (layer_size_) {
        anchor_overlay_layer(window_, measured_on_.get(), *x, *y, layer_size_->first,
                             layer_size_->second);
        return {};
      }
      gtk_window_move(window_, *x, *y);
      place_ = {*x, *y};
      return {};
    }
    case WindowOperationKind::SetFocus:
      return_to_place();
      gtk_window_present(window_);
      return {};
    case WindowOperationKind::Close:
      break;
  }
  return fail("unsupported window operation");
}

void WebWindow::return_to_place() {
  // Put back where it was hidden once it maps again: a window manager places a window that
  // maps again as a new one, and before the map some read the position against another corner.
  if (place_ && !gtk_widget_get_visible(GTK_WIDGET(window_))) returning_ = true;
}

gboolean WebWindow::on_map_event(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (window->returning_ && window->place_)
    gtk_window_move(window->window_, window->place_->first, window->place_->second);
  window->returning_ = false;
  window->map_seen_ = true;
  if (window->shape_) window->shape_->refresh();
  if (window->minimize_on_map_) {
    window->minimize_on_map_ = false;
    gtk_window_iconify(window->window_);
  }
  return FALSE;
}

gboolean WebWindow::on_unmap_event(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WebWindow*>(self)->map_seen_ = false;
  return FALSE;
}

bool WebWindow::map_pending() const {
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkWindow* surface = gtk_widget_get_window(widget);
  // Shown, not minimised, and the server's word of the map has not come yet.
  return gtk_widget_get_visible(widget) && !map_seen_ && surface != nullptr &&
         (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) == 0;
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
  // A layer surface is put on the monitor its position was computed for.
  measured_on_.reset(GDK_MONITOR(g_object_ref(monitor)));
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

WindowPlacement WebWindow::placement() const {
  if (layer_size_) return WindowPlacement::Anchor;
  return display_is_x11() ? WindowPlacement::Position : WindowPlacement::None;
}

void WebWindow::deliver(const Json& message) {
  if (!alive_) return;
  deliveries_.push_back(message);
  if (deliveries_source_ == 0)
    deliveries_source_ =
        g_idle_add_full(G_PRIORITY_DEFAULT, &WebWindow::on_deliveries_due, this, nullptr);
}

gboolean WebWindow::on_deliveries_due(gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->deliveries_source_ = 0;
  std::vector<Json> due = std::move(window->deliveries_);
  window->deliveries_.clear();
  if (!window->alive_ || window->view_ == nullptr) return G_SOURCE_REMOVE;
  constexpr std::size_t kPerScript = 1000;
  for (std::size_t at = 0; at < due.size(); at += kPerScript) {
    const auto batch =
        std::span<const Json>(due).subspan(at, std::min(kPerScript, due.size() - at));
    const std::string script = receive_calls(batch);
    webkit_web_view_evaluate_javascript(window->view_, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
  return G_SOURCE_REMOVE;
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
  g_autofree gchar* text = jsc_value_to_string(value);
  if (text == nullptr) return;
  const char* uri = window->view_ != nullptr ? webkit_web_view_get_uri(window->view_) : nullptr;
  const bool local = uri != nullptr && is_own_origin(uri);
  const WindowLabel label = window->label_;
  const std::string body = text;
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
  auto* window = static_cast<WebWindow*>(self);
  if (event == WEBKIT_LOAD_FINISHED && window->shape_) window->shape_->refresh();
  // A committed load is a new document: the previous one's registrations are void.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  window->observer_.page_loaded(window->label_);
}

void WebWindow::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                              gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const char* what = reason == WEBKIT_WEB_PROCESS_CRASHED ? " crashed" : " ran out of memory";
  if (window->reload_source_ != 0) return;  // a reload is already due
  const auto delay = window->backoff_.crashed(CrashBackoff::Clock::now());
  if (!delay) {
    write_stderr_line("web process of the window " + window->label_ + what +
                      " too often; its page stays down until it is reloaded");
    window->show_crash_notice();
    if (window->retry_source_ == 0) {
      window->retry_source_ = g_timeout_add(static_cast<guint>(window->quiet_retry_.count()),
                                            &WebWindow::on_quiet_retry, window);
    }
    const WindowLabel label = window->label_;
    window->observer_.page_stopped(label);
    return;
  }
  write_stderr_line("web process of the window " + window->label_ + what +
                    "; reloading its page in " + std::to_string(delay->count()) + " ms");
  // Not at once: a process that dies as it starts would be restarted in a tight loop.
  window->reload_source_ =
      g_timeout_add(static_cast<guint>(delay->count()), &WebWindow::on_reload_due, window);
}

gboolean WebWindow::on_reload_due(gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->reload_source_ = 0;
  window->reload_own_page();
  return G_SOURCE_REMOVE;
}

void WebWindow::reload_own_page() {
  if (!alive_ || view_ == nullptr) return;
  // Stored data lives in the persistent profile, so a reload loses nothing kept.
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri != nullptr && is_own_origin(uri)) {
    webkit_web_view_load_uri(view_, uri);
  } else {
    webkit_web_view_load_uri(view_, address_.c_str());
  }
}

void WebWindow::show_crash_notice() {
  if (!alive_ || notice_ != nullptr) return;
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_container_set_border_width(GTK_CONTAINER(box), 16);
  const std::string notice(kPageStoppedText);
  GtkWidget* text = gtk_label_new(notice.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
  GtkWidget* button = gtk_button_new_with_label("Recharger");
  gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
  g_signal_connect(button, "clicked", G_CALLBACK(on_reload_clicked), this);
  gtk_box_pack_start(GTK_BOX(box), text, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  // A transparent window needs an opaque notice to be read.
  GtkWidget* frame = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(frame), box);
  if (shape_) {
    // The notice fills the window: nothing of it is cut away.
    shape_.reset();
    gtk_widget_input_shape_combine_region(GTK_WIDGET(window_), nullptr);
    gtk_widget_shape_combine_region(GTK_WIDGET(window_), nullptr);
    restore_shape_ = true;
  }
  view_out_.reset(WEBKIT_WEB_VIEW(g_object_ref(view_)));
  gtk_container_remove(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_container_add(GTK_CONTAINER(window_), frame);
  gtk_widget_show_all(frame);
  gtk_widget_set_can_default(button, TRUE);
  gtk_widget_grab_default(button);  // Enter reloads
  gtk_widget_grab_focus(button);
  notice_ = frame;
}

void WebWindow::on_reload_clicked(GtkButton*, gpointer self) {
  static_cast<WebWindow*>(self)->leave_crash_notice();
}

gboolean WebWindow::on_quiet_retry(gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->retry_source_ = 0;
  write_stderr_line("the page of the window " + window->label_ + " is tried again");
  window->leave_crash_notice();
  return G_SOURCE_REMOVE;
}

void WebWindow::leave_crash_notice() {
  if (retry_source_ != 0) g_source_remove(retry_source_);
  retry_source_ = 0;
  if (!alive_ || notice_ == nullptr) return;
  GtkWidget* notice = notice_;
  notice_ = nullptr;
  gtk_container_remove(GTK_CONTAINER(window_), notice);  // destroys it: no other ref
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  view_out_.reset();
  backoff_.reset();
  if (restore_shape_) shape_ = std::make_unique<CardShape>(window_, view_);
  restore_shape_ = false;
  reload_own_page();
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Frames too: a frame of another origin could post to the page channel.
  if (uri != nullptr && is_own_origin(uri)) return FALSE;
  write_stderr_line(std::string("navigation refused: ") + (uri != nullptr ? uri : "(none)"));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace shell::gtk
