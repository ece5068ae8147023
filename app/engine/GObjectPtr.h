#pragma once

#include <glib-object.h>
#include <memory>

namespace Tarnwick::Engine::Internal {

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

} // namespace Tarnwick::Engine::Internal
