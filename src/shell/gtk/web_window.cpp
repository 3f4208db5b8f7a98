/*
 * Wraps one GTK 3 toplevel window around the WebKit view held by page_. It sets the window up from
 * a WindowSpec, applies later window operations, and reports close requests, destruction and page
 * stops to the observer. The constructor builds the window but does not show it; show_initially()
 * does that once, from the recorded InitialShow. The map and unmap handlers keep map_seen_,
 * returning_, place_ and minimize_on_map_ in step, so a hide, show or minimize asked before the
 * window manager has mapped the window still takes effect. A crashed web process is reloaded after
 * a backoff delay. When the backoff refuses, a crash notice covers the page until the quiet retry
 * timer or the notice leaves it. Teardown runs disconnect() from either the destructor or the
 * destroy signal, and alive_ lets it run only once.
 */
#include "shell/gtk/web_window.hpp"

#include <chrono>
#include <cmath>
#include <memory>

#include "shell/core/line_write.hpp"
#include "shell/gtk/display_session.hpp"
#include "shell/gtk/layer_surface.hpp"
#include "shell/gtk/page_script.hpp"
#include "shell/gtk/window_icon.hpp"

namespace shell::gtk {

namespace {

// GTK 3 places and sizes windows in whole application pixels.
constexpr double kCoordinateLimit = 1e6;

// Returns nullopt for NaN, infinities and magnitudes above 1e6. Otherwise it rounds half away from
// zero, so 12.5 becomes 13 and -12.5 becomes -13.
std::optional<int> to_pixels(double value) {
  if (!std::isfinite(value) || std::fabs(value) > kCoordinateLimit) return std::nullopt;
  return static_cast<int>(std::lround(value));
}

}  // namespace

WebWindow::WebWindow(const WindowSpec& spec, const PageSetup& setup, const WebViewShared& shared,
                     WebWindowObserver& observer)
    : label_(spec.label),
      observer_(observer),
      page_(spec, setup, shared, observer,
            {[this] {
               // The first callback page_ receives; it refreshes the shape only when a transparent
               // window built one.
               if (shape_) shape_->refresh();
             },
             [this](WebKitWebProcessTerminationReason reason) { process_ended(reason); }}),
      backoff_(shared.crash_window),
      quiet_retry_(shared.quiet_retry),
      notice_([this] { leave_crash_notice(); }) {
  WebKitWebView* view = page_.view();
  GtkWidget* view_widget = GTK_WIDGET(view);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, spec.title.c_str());
  // A missing, non-finite or out-of-range size falls back to 1 pixel instead of failing
  // construction.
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
  // On a display with layer shell, an overlay becomes a layer surface. layer_size_ keeps its size
  // so SetPosition can anchor it instead of moving it.
  if (spec.overlay && display_has_layer_shell()) {
    make_overlay_layer(window_, view_widget);
    layer_size_ = {width, height};
  }
  gtk_window_set_keep_above(window_, spec.always_on_top);
  // Keep-below is dropped when keep-above is also asked, so the two hints never both apply.
  gtk_window_set_keep_below(window_, spec.always_on_bottom && !spec.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, spec.skip_taskbar);
  gtk_window_set_accept_focus(window_, spec.focusable);
  // The window takes focus on map only when it both asks for focus and can accept it.
  gtk_window_set_focus_on_map(window_, spec.focused && spec.focusable);
  if (spec.visible_on_all_workspaces) gtk_window_stick(window_);
  // An explicit position needs both coordinates. If either fails to_pixels, the window is neither
  // moved nor centred.
  if (spec.x && spec.y) {
    if (auto x = to_pixels(*spec.x), y = to_pixels(*spec.y); x && y)
      gtk_window_move(window_, *x, *y);
  } else if (spec.center) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  }
  if (spec.maximized) gtk_window_maximize(window_);
  if (spec.fullscreen) gtk_window_fullscreen(window_);
  // A transparent window gets an RGBA visual when the screen offers one, paints itself, gives the
  // web view a clear background, and gets a CardShape over window and view.
  if (spec.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window_))))
      gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
    shape_ = std::make_unique<CardShape>(window_, view);
  }
  if (setup.icon) {
    if (auto icon = pixbuf_from_rgba(*setup.icon)) gtk_window_set_icon(window_, icon.get());
  }
  // Every handler gets this as its data, which is how disconnect() finds and removes them all at
  // once.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map_event), this);
  g_signal_connect(window_, "unmap-event", G_CALLBACK(on_unmap_event), this);

  // The view is added, shown and loaded here, but the window itself stays hidden until
  // show_initially().
  gtk_container_add(GTK_CONTAINER(window_), view_widget);
  gtk_widget_show(view_widget);
  page_.load();
  // Focused and focusable windows are presented, other visible ones are plainly shown, and
  // invisible ones keep None.
  if (spec.visible)
    initial_show_ = spec.focused && spec.focusable ? InitialShow::Present : InitialShow::Show;
}

// Resets initial_show_ to None before acting, so a second call does nothing.
void WebWindow::show_initially() {
  if (!alive_) return;
  const InitialShow how = initial_show_;
  initial_show_ = InitialShow::None;
  if (how == InitialShow::Present) gtk_window_present(window_);
  if (how == InitialShow::Show) gtk_widget_show(GTK_WIDGET(window_));
}

// If on_destroy already ran, alive_ is false and nothing is left to do. Otherwise handlers are
// disconnected before the widget is destroyed, so on_destroy is not called back into an object
// being torn down.
WebWindow::~WebWindow() {
  if (!alive_) return;
  alive_ = false;
  disconnect();
  GtkWidget* window = GTK_WIDGET(window_);
  window_ = nullptr;
  gtk_widget_destroy(window);
}

// Drops the shape, cancels pending reload and retry timers, and removes the window's handlers. The
// view is read before page_.disconnect() so the crash notice can still be discarded from it.
void WebWindow::disconnect() {
  shape_.reset();
  if (reload_source_ != 0) g_source_remove(reload_source_);
  reload_source_ = 0;
  if (retry_source_ != 0) g_source_remove(retry_source_);
  retry_source_ = 0;
  if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
  WebKitWebView* view = page_.view();
  page_.disconnect();
  notice_.discard(view);
}

// Cleanup and the observer's destroyed() call then come through on_destroy.
void WebWindow::destroy() {
  if (alive_) gtk_widget_destroy(GTK_WIDGET(window_));
}

Result<void> WebWindow::apply(const WindowOperation& op) {
  // Close and any unlisted kind leave the switch and are reported as unsupported.
  if (!alive_) return fail("the window " + label_ + " is gone");
  switch (op.kind) {
    case WindowOperationKind::Unminimize:
      // Clearing the pending minimize stops a later map from iconifying the window again.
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
      // The position is recorded only while visible, so hiding an already hidden window keeps the
      // earlier place.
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
      // Layer surfaces are anchored on measured_on_, the monitor last looked up by
      // current_monitor(); place_ is not updated for them.
      if (layer_size_) {
        anchor_overlay_layer(window_, measured_on_.get(), *x, *y, layer_size_->first,
                             layer_size_->second);
        return {};
      }
      gtk_window_move(window_, *x, *y);
      // Recorded so a later hide and show brings the window back here.
      place_ = {*x, *y};
      return {};
    }
    case WindowOperationKind::SetFocus:
      // Like Show, focusing a hidden window first arranges for it to return to its place.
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

// On map, moves back to place_ if asked, marks the map as seen, refreshes the shape, then replays
// a deferred minimize. FALSE lets other handlers see the event.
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

// Clears map_seen_, so a minimize asked before the next map is deferred again.
gboolean WebWindow::on_unmap_event(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WebWindow*>(self)->map_seen_ = false;
  return FALSE;
}

// True between showing the window and the server reporting the map, unless it is already
// iconified.
bool WebWindow::map_pending() const {
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkWindow* surface = gtk_widget_get_window(widget);
  // Shown, not minimised, and the server's word of the map has not come yet.
  return gtk_widget_get_visible(widget) && !map_seen_ && surface != nullptr &&
         (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) == 0;
}

// Uses the window's surface while mapped, and otherwise the monitor under its position. Geometry
// is scaled to device pixels: a 1920x1080 monitor at scale 2 gives 3840x2160, and x and y are
// scaled the same way.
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

// Anchor for layer surfaces, Position on X11, and None on other displays.
WindowPlacement WebWindow::placement() const {
  if (layer_size_) return WindowPlacement::Anchor;
  return display_is_x11() ? WindowPlacement::Position : WindowPlacement::None;
}

// Returning TRUE keeps GTK from destroying the window itself; the observer decides.
gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  // The owner may destroy this window while it decides; touch nothing after the call.
  const WindowLabel label = window->label_;
  window->observer_.close_requested(label);
  return TRUE;
}

// Runs whenever GTK destroys the window. alive_ keeps this and the destructor from both cleaning
// up, and the label is copied because the observer may delete this.
void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (!window->alive_) return;
  window->alive_ = false;
  window->disconnect();
  window->window_ = nullptr;
  const WindowLabel label = window->label_;
  window->observer_.destroyed(label);  // may delete the window
}

// Ignored while a reload is already scheduled. backoff_.crashed gives a delay, or nothing when
// crashes come too often.
void WebWindow::process_ended(WebKitWebProcessTerminationReason reason) {
  const char* what = reason == WEBKIT_WEB_PROCESS_CRASHED ? " crashed" : " ran out of memory";
  if (reload_source_ != 0) return;  // a reload is already due
  const auto delay = backoff_.crashed(CrashBackoff::Clock::now());
  if (!delay) {
    // The message shows whole seconds, while the timer below passes quiet_retry_'s count to
    // g_timeout_add as milliseconds.
    const auto retry = std::chrono::duration_cast<std::chrono::seconds>(quiet_retry_).count();
    write_error_line("web process of the window " + label_ + what +
                     " too often; its page stays down until it is reloaded, or for " +
                     std::to_string(retry) + " s before it is tried again by itself");
    show_crash_notice();
    // Only one retry timer exists at a time; repeated crashes while it runs do not add more.
    if (retry_source_ == 0) {
      retry_source_ =
          g_timeout_add(static_cast<guint>(quiet_retry_.count()), &WebWindow::on_quiet_retry, this);
    }
    const WindowLabel label = label_;
    observer_.page_stopped(label);
    return;
  }
  write_error_line("web process of the window " + label_ + what + "; reloading its page in " +
                   std::to_string(delay->count()) + " ms");
  // Not at once: a process that dies as it starts would be restarted in a tight loop.
  reload_source_ =
      g_timeout_add(static_cast<guint>(delay->count()), &WebWindow::on_reload_due, this);
}

// Clears the source id first so a later crash can schedule again; G_SOURCE_REMOVE makes the timer
// one-shot.
gboolean WebWindow::on_reload_due(gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->reload_source_ = 0;
  if (window->alive_) window->page_.reload_own_page();
  return G_SOURCE_REMOVE;
}

// Does nothing if the window is gone, the notice is already up, or there is no view.
void WebWindow::show_crash_notice() {
  if (!alive_ || notice_.shown() || page_.view() == nullptr) return;
  if (shape_) {
    // The notice fills the window: nothing of it is cut away.
    shape_.reset();
    gtk_widget_input_shape_combine_region(GTK_WIDGET(window_), nullptr);
    gtk_widget_shape_combine_region(GTK_WIDGET(window_), nullptr);
    // Remembers to rebuild the shape once the notice is left.
    restore_shape_ = true;
  }
  notice_.show(window_, page_.view());
}

// Clears the id first, or leave_crash_notice would call g_source_remove on the source that is
// running.
gboolean WebWindow::on_quiet_retry(gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->retry_source_ = 0;
  write_error_line("the page of the window " + window->label_ + " is tried again");
  window->leave_crash_notice();
  return G_SOURCE_REMOVE;
}

// Reached from the quiet retry timer or from the notice's own callback. It resets the backoff, so
// the next crash gets a delayed reload again, rebuilds the shape if it was dropped, and reloads
// the page.
void WebWindow::leave_crash_notice() {
  if (retry_source_ != 0) g_source_remove(retry_source_);
  retry_source_ = 0;
  if (!alive_ || !notice_.shown()) return;
  notice_.hide(window_, page_.view());
  backoff_.reset();
  if (restore_shape_) shape_ = std::make_unique<CardShape>(window_, page_.view());
  restore_shape_ = false;
  page_.reload_own_page();
}

}  // namespace shell::gtk
