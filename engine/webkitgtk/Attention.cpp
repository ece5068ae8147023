#include "engine/webkitgtk/Attention.h"

#include "engine/webkitgtk/EngineContext.h"
#include "engine/webkitgtk/GObjectPtr.h"

#include <gio/gio.h>
#include <string>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace Tarnwick::Engine::Backend {
namespace {

constexpr const char* applicationName = "Tarnwick";
constexpr const char* presentAction = "present-window";
constexpr const char* presentDetailedAction = "app.present-window";
// One notification at a time: a newer one replaces the one still shown.
constexpr const char* notificationId = "attention";
constexpr const char* withdrawsAttentionKey = "tarnwick-withdraws-attention";

// The window the shown notification brings forward; cleared when that window goes.
GWeakRef notifyingWindow;

void PresentNotifyingWindow() {
    if (GObjectPtr<GObject> window{static_cast<GObject*>(g_weak_ref_get(&notifyingWindow))})
        gtk_window_present(GTK_WINDOW(window.get()));
}

void OnPresent(GSimpleAction*, GVariant*, gpointer) {
    PresentNotifyingWindow();
}

// The desktop activates the application itself where it cannot run the notification's action
// (and GLib warns about an application without an answer to that).
void OnActivate(GApplication*, gpointer) {
    PresentNotifyingWindow();
}

bool NameHasOwner(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    if (!reply)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}

// The application the notifications come from, registered on the session bus under the
// application id, so that the desktop names them after Tarnwick and hands a click on them back
// here. Made on the first notification, never at start: nothing of it costs start-up time. The
// first instance owns the name (desktops that call the application back by its name reach it);
// a second one stays non-unique and keeps running on its own. Null when there is no session
// bus (GLib would try to start one of its own) or no application id.
GtkApplication* RegisterApplication() {
    const std::string& id = ApplicationId();
    if (id.empty() || !g_application_id_is_valid(id.c_str()) ||
        !g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        return nullptr;
    const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus)
        return nullptr;
    const GApplicationFlags flags = NameHasOwner(bus.get(), id.c_str())
                                        ? G_APPLICATION_NON_UNIQUE
                                        : G_APPLICATION_DEFAULT_FLAGS;
    // The name notification services show for the sender (GLib offers the program name, which
    // is the application id, otherwise).
    g_set_application_name(applicationName);
    GObjectPtr<GtkApplication> application(gtk_application_new(id.c_str(), flags));
    const GObjectPtr<GSimpleAction> present(g_simple_action_new(presentAction, nullptr));
    g_signal_connect(present.get(), "activate", G_CALLBACK(OnPresent), nullptr);
    g_action_map_add_action(G_ACTION_MAP(application.get()), G_ACTION(present.get()));
    g_signal_connect(application.get(), "activate", G_CALLBACK(OnActivate), nullptr);
    GApplication* registered = G_APPLICATION(application.get());
    if (!g_application_register(registered, nullptr, nullptr) ||
        g_application_get_is_remote(registered) || !g_application_get_dbus_connection(registered))
        return nullptr;
    return application.release();
}

GApplication* NotifyingApplication() {
    // Lives as long as the program; so does what GLib keeps of it on the bus.
    static GtkApplication* application = RegisterApplication();
    return application ? G_APPLICATION(application) : nullptr;
}

#ifdef GDK_WINDOWING_X11
void OnActiveChanged(GtkWindow* window, GParamSpec*, gpointer) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (gtk_window_is_active(window) && surface && GDK_IS_X11_SURFACE(surface))
        gdk_x11_surface_set_urgency_hint(surface, FALSE);
}
#endif

// Daemons that speak the freedesktop protocol read the body as markup, and GLib hands it on as
// it is: a machine named "Tom & Jerry" or "<test>" would break or restyle it. Quotes stay, as
// servers without markup show entities literally.
std::string AsMarkupText(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

void SendDesktopNotification(GtkWindow* window, const Notification& notification) {
    GApplication* application = NotifyingApplication();
    if (!application)
        return;
    g_weak_ref_set(&notifyingWindow, window);
    const GObjectPtr<GNotification> shown(g_notification_new(notification.title.c_str()));
    g_notification_set_body(shown.get(), AsMarkupText(notification.body).c_str());
    g_notification_set_priority(shown.get(), notification.urgent ? G_NOTIFICATION_PRIORITY_URGENT
                                                                 : G_NOTIFICATION_PRIORITY_NORMAL);
    g_notification_set_default_action(shown.get(), presentDetailedAction);
    // The application's icon, installed under its id.
    const GObjectPtr<GIcon> icon(g_themed_icon_new(ApplicationId().c_str()));
    g_notification_set_icon(shown.get(), icon.get());
    g_application_send_notification(application, notificationId, shown.get());
}

void RequestAttention(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface) || gtk_window_is_active(window))
        return;
    gdk_x11_surface_set_urgency_hint(surface, TRUE);
    if (!g_object_get_data(G_OBJECT(window), withdrawsAttentionKey)) {
        g_signal_connect(window, "notify::is-active", G_CALLBACK(OnActiveChanged), nullptr);
        g_object_set_data(G_OBJECT(window), withdrawsAttentionKey, GINT_TO_POINTER(1));
    }
#else
    (void)window;
#endif
}

} // namespace Tarnwick::Engine::Backend
