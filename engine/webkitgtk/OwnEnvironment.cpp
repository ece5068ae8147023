#include "engine/webkitgtk/OwnEnvironment.h"

#include <string>
#include <vector>

namespace Tarnwick::Engine::Backend {
namespace {

// Set on the UI thread before GTK starts and read on it when a program is opened.
std::vector<std::string>& SetNames() {
    static std::vector<std::string> names;
    return names;
}

} // namespace

bool SetForThisProcess(const char* name, const char* value) {
    if (g_getenv(name))
        return false;
    g_setenv(name, value, TRUE);
    SetNames().emplace_back(name);
    return true;
}

GAppLaunchContext* LaunchContextWithoutOwnSettings() {
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const std::string& name : SetNames())
        g_app_launch_context_unsetenv(context, name.c_str());
    return context;
}

} // namespace Tarnwick::Engine::Backend
