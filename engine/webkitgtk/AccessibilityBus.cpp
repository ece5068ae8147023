#include "engine/webkitgtk/AccessibilityBus.h"

#include "engine/webkitgtk/OwnEnvironment.h"

#include <gio/gio.h>

namespace Tarnwick::Engine::Backend {
namespace {

// GTK's own switch for its accessibility (it would say "Unable to acquire session bus").
constexpr const char* gtkAccessibility = "GTK_A11Y";
// The address WebKit hands its web processes; set, even empty, it is used as it is, and an empty
// one means no accessibility bus (else each web process says "Can't connect to a11y bus").
constexpr const char* webProcessBusAddress = "WEBKIT_A11Y_BUS_ADDRESS";
// An accessibility bus named directly needs no session bus.
constexpr const char* accessibilityBusAddress = "AT_SPI_BUS_ADDRESS";

bool SessionBusAnswers() {
    // The same lookup GTK makes (address, runtime folder, autolaunch); the connection is the
    // process's shared one, so GTK and the appearance reader reuse it instead of connecting again.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error)
        g_error_free(error);
    if (!bus)
        return false;
    // Kept for the life of the program, as GTK keeps it.
    static GDBusConnection* const kept = bus;
    (void)kept;
    return true;
}

} // namespace

void SkipAccessibilityWithoutSessionBus() {
    if (g_getenv(gtkAccessibility) || g_getenv(webProcessBusAddress) ||
        g_getenv(accessibilityBusAddress))
        return;
    if (SessionBusAnswers())
        return;
    SetForThisProcess(gtkAccessibility, "none");
    SetForThisProcess(webProcessBusAddress, "");
}

} // namespace Tarnwick::Engine::Backend
