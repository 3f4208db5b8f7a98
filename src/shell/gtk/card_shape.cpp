#include "shell/gtk/card_shape.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace shell::gtk {

namespace {

// After a load or a map, the page is read at once and then while fonts and layout settle.
constexpr std::array<guint, 4> kReadAfterMs{0, 300, 1000, 3000};

// Clicks count on the card's edge from half coverage on, as the eye sees it.
constexpr std::uint8_t kInputAlpha = 128;

}  // namespace

cairo_region_t* region_of_alpha(cairo_surface_t* surface, std::uint8_t min_alpha) {
  cairo_region_t* region = cairo_region_create();
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
    return region;
  }
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (data == nullptr) return region;
  const int stride = cairo_image_surface_get_stride(surface);
  // A window's shape is in its own pixels; on a scaled screen each covers scale x scale of the
  // snapshot's, and counts only when all of them do.
  double scale_x = 1;
  double scale_y = 1;
  cairo_surface_get_device_scale(surface, &scale_x, &scale_y);
  const int scale = std::max(1, static_cast<int>(std::lround(scale_x)));
  const int width = cairo_image_surface_get_width(surface) / scale;
  const int height = cairo_image_surface_get_height(surface) / scale;
  const auto covered = [&](int x, int y) {
    for (int dy = 0; dy < scale; ++dy) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + (y * scale + dy) * stride);
      for (int dx = 0; dx < scale; ++dx)
        if ((row[x * scale + dx] >> 24) < min_alpha) return false;
    }
    return true;
  };
  for (int y = 0; y < height; ++y) {
    int x = 0;
    while (x < width) {
      while (x < width && !covered(x, y)) ++x;
      const int start = x;
      while (x < width && covered(x, y)) ++x;
      if (x > start) {
        const cairo_rectangle_int_t run{start, y, x - start, 1};
        cairo_region_union_rectangle(region, &run);
      }
    }
  }
  return region;
}

CardShape::CardShape(GtkWindow* window, WebKitWebView* view)
    : window_(window),
      view_(view),
      screen_(gtk_widget_get_screen(GTK_WIDGET(window))),
      region_(cairo_region_create()),
      opaque_(cairo_region_create()),
      self_(std::make_shared<CardShape*>(this)) {
  g_signal_connect(screen_, "composited-changed", G_CALLBACK(on_composited_changed), this);
  apply();  // nothing painted yet: nothing shown, nothing taken
}

CardShape::~CardShape() {
  *self_ = nullptr;
  if (due_ != 0) g_source_remove(due_);
  g_signal_handlers_disconnect_by_data(screen_, this);
  cairo_region_destroy(region_);
  cairo_region_destroy(opaque_);
}

void CardShape::refresh() {
  if (due_ != 0) g_source_remove(due_);
  tries_ = 0;
  due_ = g_timeout_add(kReadAfterMs[0], &CardShape::on_due, this);
}

gboolean CardShape::on_due(gpointer self) {
  auto* shape = static_cast<CardShape*>(self);
  shape->due_ = 0;
  shape->take();
  if (++shape->tries_ < static_cast<int>(kReadAfterMs.size())) {
    shape->due_ = g_timeout_add(kReadAfterMs[shape->tries_] - kReadAfterMs[shape->tries_ - 1],
                                &CardShape::on_due, shape);
  }
  return G_SOURCE_REMOVE;
}

void CardShape::take() {
  webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr,
                               &CardShape::on_snapshot, new std::weak_ptr<CardShape*>(self_));
}

void CardShape::on_snapshot(GObject* view, GAsyncResult* result, gpointer token) {
  const std::unique_ptr<std::weak_ptr<CardShape*>> weak(
      static_cast<std::weak_ptr<CardShape*>*>(token));
  g_autoptr(GError) error = nullptr;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const auto self = weak->lock();
  if (surface == nullptr || !self || *self == nullptr) {
    if (surface != nullptr) cairo_surface_destroy(surface);
    return;
  }
  cairo_region_t* painted = region_of_alpha(surface, kInputAlpha);
  // Uncomposited, a pixel is drawn as its colour over black: one of the card's anti-aliased
  // edge would be a dark speck on a light window below, so only whole pixels of the card stay.
  cairo_region_t* opaque = region_of_alpha(surface, 255);
  cairo_surface_destroy(surface);
  CardShape& shape = **self;
  const bool same =
      cairo_region_equal(painted, shape.region_) && cairo_region_equal(opaque, shape.opaque_);
  cairo_region_destroy(shape.region_);
  cairo_region_destroy(shape.opaque_);
  shape.region_ = painted;
  shape.opaque_ = opaque;
  if (!same) shape.apply();
}

void CardShape::apply() {
  GtkWidget* widget = GTK_WIDGET(window_);
  gtk_widget_input_shape_combine_region(widget, region_);
  gtk_widget_shape_combine_region(widget, gdk_screen_is_composited(screen_) ? nullptr : opaque_);
}

void CardShape::on_composited_changed(GdkScreen*, gpointer self) {
  static_cast<CardShape*>(self)->apply();
}

}  // namespace shell::gtk
