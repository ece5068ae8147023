#include "AppearancePortal.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <future>
#include <gio/gio.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Tarnwick::Testing {
namespace {

constexpr const char* portalXml = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/><arg type="s" name="key"/><arg type="v" name="value"/>
    </signal>
  </interface>
</node>)";

// Starts dbus-daemon on a session configuration and answers the address it listens on.
std::string StartBus(GPid& daemon) {
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    gint out = -1;
    if (!g_spawn_async_with_pipes(
            nullptr, const_cast<char**>(argv), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
            nullptr, &daemon, nullptr, &out, nullptr, nullptr))
        throw std::runtime_error("dbus-daemon could not be started");
    std::string address;
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n')
        address += c;
    close(out);
    if (address.empty())
        throw std::runtime_error("dbus-daemon gave no address");
    return address;
}

} // namespace

struct AppearancePortal::Served {
    GPid daemon = 0;
    std::atomic<std::uint32_t> scheme;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* connection = nullptr;
    std::thread thread;

    explicit Served(std::uint32_t colourScheme) : scheme(colourScheme) {}

    static void OnCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        const auto* self = static_cast<Served*>(data);
        const char* group = nullptr;
        const char* key = nullptr;
        g_variant_get(parameters, "(&s&s)", &group, &key);
        if (g_strcmp0(group, "org.freedesktop.appearance") != 0 ||
            g_strcmp0(key, "color-scheme") != 0) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.portal.Error.NotFound", "no such setting");
            return;
        }
        GVariant* value = g_variant_new_uint32(self->scheme);
        // Read, the older method, wraps the value once more.
        if (g_strcmp0(method, "Read") == 0)
            value = g_variant_new_variant(value);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    }

    void Serve(const std::string& address, std::promise<void>& ready) {
        g_main_context_push_thread_default(context);
        connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(portalXml, nullptr);
        static const GDBusInterfaceVTable table{OnCall, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop",
                                          node->interfaces[0], &table, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* owned = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (owned)
            g_variant_unref(owned);
        ready.set_value();
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
    }
};

AppearancePortal::AppearancePortal(std::uint32_t colourScheme)
    : served(std::make_unique<Served>(colourScheme)) {
    const std::string address = StartBus(served->daemon);
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    std::promise<void> ready;
    served->thread = std::thread([this, address, &ready] { served->Serve(address, ready); });
    ready.get_future().wait();
}

AppearancePortal::~AppearancePortal() {
    g_main_loop_quit(served->loop);
    served->thread.join();
    if (served->connection)
        g_object_unref(served->connection);
    g_main_loop_unref(served->loop);
    g_main_context_unref(served->context);
    kill(served->daemon, SIGTERM);
    waitpid(served->daemon, nullptr, 0);
    g_spawn_close_pid(served->daemon);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void AppearancePortal::Change(std::uint32_t colourScheme) {
    served->scheme = colourScheme;
    g_dbus_connection_emit_signal(served->connection, nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                "color-scheme", g_variant_new_uint32(colourScheme)),
                                  nullptr);
    g_dbus_connection_flush_sync(served->connection, nullptr, nullptr);
}

} // namespace Tarnwick::Testing
