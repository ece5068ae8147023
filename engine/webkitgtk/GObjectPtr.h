#pragma once

#include <glib-object.h>
#include <memory>

namespace Tarnwick::Engine::Backend {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};

// Owns one reference of a GObject.
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes an additional reference.
template <class T> GObjectPtr<T> Retain(T* object) {
    return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct GBytesUnref {
    void operator()(GBytes* bytes) const {
        if (bytes)
            g_bytes_unref(bytes);
    }
};

// Owns text allocated by GLib.
using GCharPtr = std::unique_ptr<gchar, GFree>;
// Owns one reference of a GBytes.
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

} // namespace Tarnwick::Engine::Backend
