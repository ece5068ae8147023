#pragma once

#include <cstdint>
#include <functional>

namespace Tarnwick::GuiThreadExecutor {

// Runs `functor` on the UI thread and returns once it has run to its end there; an exception
// the functor throws is rethrown here. Called from worker threads, which may touch the document
// and call script only this way. After the main loop has ended nothing runs requests any more:
// Execute then returns without running the functor (soon after the end, when it was waiting),
// so that a worker's late callback never holds up the end of the process.
void Execute(std::function<void()> functor);

// The mechanism behind Execute. Install puts the engine's main-loop mechanism in place (on the
// UI thread, after Engine::Start): requests then run in the main loop and inside every nested
// wait and dialogue, and no more once the main loop has ended. Uninstall ends an installation
// if it is still the current one. Without a mechanism requests are never run and Execute never
// returns.
struct Installation {
    std::uint64_t id = 0;
};
Installation Install();
void Uninstall(Installation installation);

// Unit tests put their own mechanism in place (no engine needed).
using Mechanism = std::function<void(std::function<void()>)>;
void SetMechanism(Mechanism mechanism);

} // namespace Tarnwick::GuiThreadExecutor
