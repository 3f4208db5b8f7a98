#pragma once
// One GtkWindow holding one web view (PageView), built from a WindowSpec: its operations, its
// place, its monitor, and what it does when its page's process ends.
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/base/types.hpp"
#include "shell/core/backend.hpp"
#include "shell/gtk/card_shape.hpp"
#include "shell/gtk/crash_backoff.hpp"
#include "shell/gtk/crash_notice.hpp"
#include "shell/gtk/gobject_ref.hpp"
#include "shell/gtk/page_view.hpp"

namespace shell::gtk {

// What a window reports to its owner; called on the event-loop thread.
class WebWindowObserver {
 public:
  virtual ~WebWindowObserver() = default;
  // Title bar, Alt+F4, window manager: the owner decides, the window stays until it is destroyed.
  virtual void close_requested(const WindowLabel& label) = 0;
  virtual void destroyed(const WindowLabel& label) = 0;
  virtual void page_message(const WindowLabel& label, std::string_view text, bool local) = 0;
  virtual void page_loaded(const WindowLabel& label) = 0;
  // Its page stays down after too many crashes; a notice shows in its place.
  virtual void page_stopped(const WindowLabel& label) = 0;
};

// Built unmapped: the owner records it first, then maps it with show_initially(), so that
// nothing the window reports can come before its owner knows it.
class WebWindow {
 public:
  WebWindow(const WindowSpec& spec, const PageSetup& setup, const WebViewShared& shared,
            WebWindowObserver& observer);
  ~WebWindow();  // destroys the window without reporting it
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const WindowLabel& label() const noexcept { return label_; }
  WebKitWebView* view() const noexcept { return page_.view(); }

  // Shows the window if its spec asks for it; once.
  void show_initially();
  Result<void> apply(const WindowOperation& op);
  std::optional<Monitor> current_monitor() const;
  WindowPlacement placement() const;
  void deliver(const Json& message) {
    if (alive_) page_.deliver(message);
  }
  // Ends the window; `destroyed` follows.
  void destroy();

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_unmap_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_reload_due(gpointer self);
  static gboolean on_quiet_retry(gpointer self);
  void process_ended(WebKitWebProcessTerminationReason reason);
  // The web view back in place of the notice, and its page loaded again.
  void leave_crash_notice();
  // The notice in place of the web view, which is kept.
  void show_crash_notice();
  void disconnect();
  void return_to_place();
  bool map_pending() const;

  WindowLabel label_;
  WebWindowObserver& observer_;
  PageView page_;
  GtkWindow* window_ = nullptr;  // owned by GTK's list of toplevels until destroyed
  CrashBackoff backoff_;
  guint reload_source_ = 0;
  guint retry_source_ = 0;  // the reload by itself, while the notice shows
  std::chrono::milliseconds quiet_retry_;
  CrashNotice notice_;  // shown instead of the web view after too many crashes
  std::optional<std::pair<int, int>> place_;  // where it was when hidden, or was last put
  std::unique_ptr<CardShape> shape_;          // transparent windows only
  bool restore_shape_ = false;                // set aside while the crash notice shows
  bool returning_ = false;                    // shown again: goes back to place_ once mapped
  bool map_seen_ = false;                     // mapped, as the server last said
  bool minimize_on_map_ = false;  // asked while its map was on the way: asked again at the map
  // Set for a layer surface: its size, from which a position becomes margins.
  std::optional<std::pair<int, int>> layer_size_;
  mutable GObjectRef<GdkMonitor> measured_on_;  // the last monitor current_monitor() reported
  enum class InitialShow { None, Show, Present };
  InitialShow initial_show_ = InitialShow::None;
  bool alive_ = true;
};

}  // namespace shell::gtk
