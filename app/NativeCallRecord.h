#pragma once

#include "engine/Value.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Tarnwick::App {

// The script values of one asynchronous native call. The dispatcher fills Param1 to Param3 and
// Callback from the script's arguments; the worker sets Result, ErrorId and ErrorMessage and
// hands them to Callback. Copies share the script objects they refer to (the callback
// included), which stay usable until the last copy is gone.
struct NativeCallRecord {
    Engine::Value Param1;
    Engine::Value Param2; // the snapshot number for a snapshot; unused for the machine list
    Engine::Value Param3;
    Engine::Value Callback;
    Engine::Value Result = Engine::Value::Int(0);
    Engine::Value ErrorId = Engine::Value::Int(0);
    Engine::Value ErrorMessage = Engine::Value::String("");
};

// A snapshot: the record plus what the form-reading builder fills in.
struct TakeSnapshotParams : NativeCallRecord {
    TakeSnapshotParams() = default;
    explicit TakeSnapshotParams(NativeCallRecord record) : NativeCallRecord(std::move(record)) {}

    std::int32_t TimeoutSeconds = 0; // limited to 10 to 600 by the runner
    std::string CommandLine;
};

// The machine list: the record plus the command line the builder fills in.
struct UpdateVmNamesParams : NativeCallRecord {
    UpdateVmNamesParams() = default;
    explicit UpdateVmNamesParams(NativeCallRecord record) : NativeCallRecord(std::move(record)) {}

    std::string CommandLine;
};

} // namespace Tarnwick::App
