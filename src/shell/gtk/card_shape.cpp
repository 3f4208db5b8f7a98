#include "shell/gtk/card_shape.hpp"

#include <array>

namespace shell::gtk {

namespace {

// After a load or a map, the page is read at once and then while fonts and layout settle.
constexpr std::array<guint, 4> kReadAfterMs{0, 300, 1000, 3000};

}  // namespace

CardShape::CardShape(GtkWindow* window, WebKitWebView* view)
    : window_(window),
      view_(view),
      screen_(gtk_widget_get_screen(GTK_WIDGET(window))),
      region_(cairo_region_create()),
      self_(std::make_shared<CardShape*>(this)) {
  g_signal_connect(screen_, "composited-changed", G_CALLBACK(on_composited_changed), this);
  apply();  // nothing painted yet: nothing shown, nothing taken
}

CardShape::~CardShape() {
  *self_ = nullptr;
  if (due_ != 0) g_source_remove(due_);
  g_signal_handlers_disconnect_by_data(screen_, this);
  cairo_region_destroy(region_);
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
  GError* error = nullptr;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (error != nullptr) g_error_free(error);
  const auto self = weak->lock();
  if (surface == nullptr || !self || *self == nullptr) {
    if (surface != nullptr) cairo_surface_destroy(surface);
    return;
  }
  // Pixels at least half opaque: the card, its rounded corners included.
  cairo_region_t* painted = gdk_cairo_region_create_from_surface(surface);
  cairo_surface_destroy(surface);
  CardShape& shape = **self;
  const bool same = cairo_region_equal(painted, shape.region_);
  cairo_region_destroy(shape.region_);
  shape.region_ = painted;
  if (!same) shape.apply();
}

void CardShape::apply() {
  GtkWidget* widget = GTK_WIDGET(window_);
  gtk_widget_input_shape_combine_region(widget, region_);
  gtk_widget_shape_combine_region(widget, gdk_screen_is_composited(screen_) ? nullptr : region_);
}

void CardShape::on_composited_changed(GdkScreen*, gpointer self) {
  static_cast<CardShape*>(self)->apply();
}

}  // namespace shell::gtk
