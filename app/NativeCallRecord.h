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
    // A snapshot: a function to be shown the take's percentages, when the script passes one
    // (the documents otherwise pass their element, which native code does not use).
    Engine::Value Param1;
    // A snapshot: its number; the depth check: the series' number of snapshots; a delete: the
    // snapshot's UUID; unused for the machine list.
    Engine::Value Param2;
    // A snapshot: 1 when its UUID is needed; the depth check: how many snapshots the series
    // keeps (0: all of them).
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
    // Param3 is 1 when the series deletes its old snapshots: a take whose snapshot cannot be
    // named has then failed, as the series could never delete it.
    bool NeedsUuid = false;
    // The snapshot's name and the machine's `snapshot list`: they name the new snapshot when the
    // take's output does not (another language).
    std::string SnapshotName;
    std::string ListCommandLine;
};

// The machine list: the record plus the command line the builder fills in.
struct UpdateVmNamesParams : NativeCallRecord {
    UpdateVmNamesParams() = default;
    explicit UpdateVmNamesParams(NativeCallRecord record) : NativeCallRecord(std::move(record)) {}

    std::string CommandLine;
    std::int32_t TimeoutSeconds = 0; // the form's time-out, limited to 10 to 600 by the runner
};

// The depth check before a series: the record plus the `snapshot list` command line (and the
// `showvminfo` one that tells a machine without snapshots from a failed list) and the series
// the builder reads from Param2 and Param3.
struct ReadSnapshotDepthParams : NativeCallRecord {
    ReadSnapshotDepthParams() = default;
    explicit ReadSnapshotDepthParams(NativeCallRecord record)
        : NativeCallRecord(std::move(record)) {}

    std::string CommandLine;
    std::int32_t TimeoutSeconds = 0; // the form's time-out, limited to 10 to 600 by the runner
    std::string InfoCommandLine;
    std::int32_t NumSnaps = 0;
    std::int32_t KeepNewest = 0; // 0: the series keeps every snapshot
    // The series' names: its prefix, and whether it numbers on from the machine's highest
    // "<prefix><n>"; its interval, for the descriptions of its snapshots.
    std::string SnapsPrefix;
    bool ContinueNumbering = false;
    std::int32_t IntervalSeconds = 0;
    // The machine, whose lock the series takes.
    std::string VmName;
};

// A delete of one snapshot by its UUID (from Param2).
struct DeleteSnapshotParams : NativeCallRecord {
    DeleteSnapshotParams() = default;
    explicit DeleteSnapshotParams(NativeCallRecord record) : NativeCallRecord(std::move(record)) {}

    std::int32_t TimeoutSeconds = 0; // the snapshot time-out, limited to 10 to 600 by the runner
    std::string CommandLine;
    std::string SnapshotUuid;
};

// Whether a failed take or delete (its failure text in Param1) is tried again, Param2 retries
// into it, with Param3 milliseconds left before the next snapshot is due (negative: none is).
struct BusyRetryParams : NativeCallRecord {
    BusyRetryParams() = default;
    explicit BusyRetryParams(NativeCallRecord record) : NativeCallRecord(std::move(record)) {}

    std::string FailureText;
    std::int32_t RetriesDone = 0;
    std::int32_t MillisecondsLeft = -1;
    bool RetryBusy = false; // the user's setting
};

} // namespace Tarnwick::App
