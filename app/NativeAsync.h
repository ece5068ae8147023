#pragma once

#include "engine/Value.h"

#include <cstdint>

namespace Tarnwick::App {

// The native functions that documents start with tisCallNativeAsync.
enum NativeFunctionId : std::int32_t {
    TakeSnapshot = 1,
    UpdateVmNames = 2,
    ReadSnapshotDepth = 3, // before a series: can it finish below VirtualBox's depth limit?
    DeleteSnapshot = 4,    // a snapshot that a series no longer keeps, by its UUID
    BusyRetry = 5,         // a failed take or delete: wait and try again?
};

// Builds the call record on the UI thread with the function's form-reading builder and starts
// one worker thread for it. Returns undefined when the worker was started; false (after a
// report under ID 53) when the ID is unknown, the builder failed or no thread could be started.
// The worker calls `callback` back exactly once, on the UI thread.
Engine::Value CallNativeFunction(Engine::Value functionId, Engine::Value callback,
                                 Engine::Value param1, Engine::Value param2, Engine::Value param3);

} // namespace Tarnwick::App
