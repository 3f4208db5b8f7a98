#pragma once
// The shape of a transparent window: what its page paints. Clicks outside it go to the windows
// below, always; and where nothing composites the screen, the window is also cut to it, since
// its transparent margin would otherwise be drawn black.
#include <webkit2/webkit2.h>

#include <memory>

namespace shell::gtk {

class CardShape {
 public:
  CardShape(GtkWindow* window, WebKitWebView* view);
  ~CardShape();
  CardShape(const CardShape&) = delete;
  CardShape& operator=(const CardShape&) = delete;

  // The page finished loading, or the window mapped: what it paints is read again, a few
  // times while it settles.
  void refresh();

 private:
  static void on_composited_changed(GdkScreen*, gpointer self);
  static gboolean on_due(gpointer self);
  static void on_snapshot(GObject* view, GAsyncResult* result, gpointer token);
  void take();
  void apply();

  GtkWindow* window_;
  WebKitWebView* view_;
  GdkScreen* screen_;
  cairo_region_t* region_;  // what the page paints; empty until first read
  guint due_ = 0;
  int tries_ = 0;
  std::shared_ptr<CardShape*> self_;  // reset when this goes; a late snapshot finds nothing
};

}  // namespace shell::gtk
