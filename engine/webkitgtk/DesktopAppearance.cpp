#include "engine/webkitgtk/DesktopAppearance.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace Tarnwick::Engine::Backend {
namespace {

// WebKitGTK tells pages `prefers-color-scheme: dark` when GTK prefers its dark variant
// (gtk-application-prefer-dark-theme, or a theme named "<name>-dark"), and GTK's own dialogues
// take the same variant. GTK 4.8 does not read the freedesktop appearance setting that desktops
// publish through the portal, so it is read here and handed to GTK. Without a session bus or
// portal, or when the desktop states no preference, GTK's own settings stand.
constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
constexpr const char* colourSchemeKey = "color-scheme";
// A portal that does not answer is given up after this long.
constexpr int portalTimeoutMs = 1500;

// The portal's values: 0 no preference, 1 prefer dark, 2 prefer light.
void ApplyColourScheme(GVariant* value) {
    // The older Read method wraps the value in one more variant.
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        value = inner;
    }
    if (!value)
        return;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
        const guint32 scheme = g_variant_get_uint32(value);
        if (scheme == 1 || scheme == 2)
            g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                         scheme == 1 ? TRUE : FALSE, nullptr);
    }
    g_variant_unref(value);
}

// Asks the portal without waiting for it: the answer arrives while the web process starts (long
// before the page's first paint), and a slow portal never holds up the window. `then` is called
// with the value (or null) on the main loop.
void ReadSetting(GDBusConnection* bus, const char* method, GAsyncReadyCallback then) {
    g_dbus_connection_call(bus, portalName, portalPath, settingsInterface, method,
                           g_variant_new("(ss)", appearanceNamespace, colourSchemeKey),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, portalTimeoutMs,
                           nullptr, then, nullptr);
}

GVariant* ReadValue(GObject* bus, GAsyncResult* result) {
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    if (!reply)
        return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

void OnReadAnswered(GObject* bus, GAsyncResult* result, gpointer) {
    ApplyColourScheme(ReadValue(bus, result));
}

// Portals older than ReadOne answer only Read.
void OnReadOneAnswered(GObject* bus, GAsyncResult* result, gpointer) {
    if (GVariant* value = ReadValue(bus, result))
        ApplyColourScheme(value);
    else
        ReadSetting(G_DBUS_CONNECTION(bus), "Read", &OnReadAnswered);
}

void OnSettingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                      GVariant* parameters, gpointer) {
    const char* group = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &group, &key, &value);
    if (g_strcmp0(group, appearanceNamespace) == 0 && g_strcmp0(key, colourSchemeKey) == 0)
        ApplyColourScheme(value);
    else if (value)
        g_variant_unref(value);
}

} // namespace

void FollowDesktopAppearance() {
    // Without an address, GLib would try to start a bus of its own: no desktop, no preference.
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        return;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return;
    // The bus connection is the process's shared one and lives as long as the program; so does
    // the subscription.
    g_dbus_connection_signal_subscribe(bus, portalName, settingsInterface, "SettingChanged",
                                       portalPath, appearanceNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
                                       OnSettingChanged, nullptr, nullptr);
    ReadSetting(bus, "ReadOne", &OnReadOneAnswered);
}

} // namespace Tarnwick::Engine::Backend
