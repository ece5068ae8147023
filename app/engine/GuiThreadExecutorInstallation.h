#pragma once

#include <cstdint>

// Installs the GLib main-context mechanism behind GuiThreadExecutor::Execute (app/).
namespace Tarnwick::GuiThreadExecutor {

struct Installation {
    std::uint64_t id = 0;
};

// Called on the UI thread (after Engine::Start). From then on Execute hands each request to the
// default main context (g_main_context_invoke_full) and blocks the worker until the request has
// run to its end there; an exception thrown by the request is rethrown to the worker. Requests
// run in the main loop and inside every nested wait and dialogue. Once the main loop has ended
// no request runs any more and the requesting worker stays blocked for good.
Installation Install();

// Ends the installation (if it is still the current one): later requests are never run.
void Uninstall(Installation installation);

} // namespace Tarnwick::GuiThreadExecutor
