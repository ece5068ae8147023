#pragma once

#include <gtk/gtk.h>
#include <optional>

namespace Tarnwick::Engine::Backend {

// The part of the window's monitor that windows may use (without panels and docks where the
// desktop says so), in the toolkit's logical pixels; empty before the window is realized.
std::optional<GdkRectangle> WorkAreaOf(GtkWindow* window);

} // namespace Tarnwick::Engine::Backend
