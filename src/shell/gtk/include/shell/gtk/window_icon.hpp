#pragma once
// The default window icon as GDK wants it.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/base/types.hpp"
#include "shell/gtk/gobject_ref.hpp"

namespace shell::gtk {
// Empty when the image is empty or its pixel count does not match its size.
GObjectRef<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image);
}  // namespace shell::gtk
