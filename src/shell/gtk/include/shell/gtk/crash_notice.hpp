#pragma once
// The notice a window shows in place of its web view while the page stays down after too many
// crashes: a short text and a reload button. The web view is kept aside meanwhile.
#include <webkit2/webkit2.h>

#include <functional>
#include <utility>

#include "shell/gtk/gobject_ref.hpp"

namespace shell::gtk {

class CrashNotice {
 public:
  // `on_reload`: the button was pressed (or Enter typed).
  explicit CrashNotice(std::function<void()> on_reload) : on_reload_(std::move(on_reload)) {}
  CrashNotice(const CrashNotice&) = delete;
  CrashNotice& operator=(const CrashNotice&) = delete;

  bool shown() const noexcept { return frame_ != nullptr; }
  // Takes `view` out of `window` and puts the notice there.
  void show(GtkWindow* window, WebKitWebView* view);
  // The web view back in place of the notice.
  void hide(GtkWindow* window, WebKitWebView* view);
  // The window goes: the web view, out of it, goes with its last ref.
  void discard(WebKitWebView* view);

 private:
  static void on_reload_clicked(GtkButton*, gpointer self);

  std::function<void()> on_reload_;
  GtkWidget* frame_ = nullptr;      // in the window while shown
  GObjectRef<WebKitWebView> kept_;  // the web view while it is out of the window
};

}  // namespace shell::gtk
