#pragma once
// A window's web view: the program's page in it, its page channel (requests and console lines
// from the page, answers and events to it) and the end of its web process.
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "shell/base/types.hpp"
#include "shell/core/backend.hpp"
#include "shell/gtk/crash_backoff.hpp"
#include "shell/gtk/gobject_ref.hpp"

namespace shell::gtk {

class WebWindowObserver;

struct WebViewShared {
  WebKitWebContext* context = nullptr;
  WebKitSettings* settings = nullptr;
  WebKitWebView* related = nullptr;  // shares its web process when set
  std::chrono::milliseconds quiet_retry = CrashBackoff::kQuietRetry;
  std::chrono::milliseconds crash_window = CrashBackoff::kWindow;
};

class PageView {
 public:
  struct Events {
    std::function<void()> load_finished;
    // Not for an end the program asked for.
    std::function<void(WebKitWebProcessTerminationReason)> process_ended;
  };
  PageView(const WindowSpec& spec, const PageSetup& setup, const WebViewShared& shared,
           WebWindowObserver& observer, Events events);
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  // Null once disconnected.
  WebKitWebView* view() const noexcept { return view_; }
  // Loads the window's page: the first time, or the current one again when it is ours.
  void load();
  void reload_own_page();
  void deliver(const Json& message);
  // Stops reporting and delivering; the web view is left to its container.
  void disconnect();

 private:
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static void on_console(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_deliveries_due(gpointer self);

  WindowLabel label_;
  std::string address_;
  WebWindowObserver& observer_;
  Events events_;
  GObjectRef<WebKitUserContentManager> content_;
  WebKitWebView* view_ = nullptr;  // a child of the window, or kept aside by its crash notice
  // Messages for the page, handed over together once the loop is idle: one script evaluation
  // per message would keep the loop from everything else under a flood of answers.
  std::vector<Json> deliveries_;
  guint deliveries_source_ = 0;
};

}  // namespace shell::gtk
