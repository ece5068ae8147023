#pragma once

#include "engine/Window.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

// The GTK window and web view behind a Window (null once closed), for this backend's own tests
// and benchmarks.
namespace Tarnwick::Engine::Backend {

GtkWindow* NativeWindow(const Window& window);
WebKitWebView* NativeView(const Window& window);

} // namespace Tarnwick::Engine::Backend
