#pragma once
// Ownership of one GObject reference.
#include <glib-object.h>

#include <memory>

namespace shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const noexcept {
    if (object != nullptr) g_object_unref(object);
  }
};

template <class T>
using GObjectRef = std::unique_ptr<T, GObjectUnref>;

}  // namespace shell::gtk
