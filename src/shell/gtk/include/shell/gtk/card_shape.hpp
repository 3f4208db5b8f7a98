#pragma once
// The shape of a transparent window: what its page paints. Clicks outside it go to the windows
// below, always; and where nothing composites the screen, the window is also cut to it, since
// its transparent margin would otherwise be drawn black.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>

namespace shell::gtk {

// The pixels of an ARGB32 image surface whose alpha is at least `min_alpha`; empty for any other
// kind of surface.
cairo_region_t* region_of_alpha(cairo_surface_t* surface, std::uint8_t min_alpha);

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
  cairo_region_t* region_;  // what the page paints (input); empty until first read
  cairo_region_t* opaque_;  // the fully opaque part of it (the outline without a compositor)
  guint due_ = 0;
  int tries_ = 0;
  std::shared_ptr<CardShape*> self_;  // reset when this goes; a late snapshot finds nothing
};

}  // namespace shell::gtk
