// Owning pointers for GLib and GObject handles.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace kestrova::platform {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GStrvFree {
  void operator()(gchar** v) const { g_strfreev(v); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

struct GBytesUnref {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Takes a reference of its own to `p`.
template <typename T>
GObjectPtr<T> ref(T* p) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(p)));
}

}  // namespace kestrova::platform
