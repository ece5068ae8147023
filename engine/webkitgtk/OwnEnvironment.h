#pragma once

#include <gio/gio.h>

namespace Tarnwick::Engine::Backend {

// Settings the engine makes through the environment for its own process (GTK and WebKit read
// them there). Programs Tarnwick opens for the user (a browser, a mail program) must not inherit
// them: the launch context below removes every one set here.

// Sets `name` for this process unless the user's environment already has it; true when set.
bool SetForThisProcess(const char* name, const char* value);
// A launch context (owned by the caller) that starts programs without the settings still made.
GAppLaunchContext* LaunchContextWithoutOwnSettings();

} // namespace Tarnwick::Engine::Backend
