#include "engine/webkitgtk/WorkArea.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace Tarnwick::Engine::Backend {

std::optional<GdkRectangle> WorkAreaOf(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_surface(display, surface) : nullptr;
    if (!monitor)
        return std::nullopt;
    GdkRectangle area{};
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_MONITOR(monitor)) {
        gdk_x11_monitor_get_workarea(monitor, &area);
        return area;
    }
#endif
    gdk_monitor_get_geometry(monitor, &area);
    return area;
}

} // namespace Tarnwick::Engine::Backend
