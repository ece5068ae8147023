#pragma once

#include "app/NativeCallRecord.h"

namespace Tarnwick::App {

// The worker bodies of the two asynchronous native calls. Each runs on a worker thread of its
// own with its own copy of the record, counts itself in and out of ActiveWorkerCount (on
// success after its callback, on failure before it), never touches the document itself and
// calls the record's Callback exactly once on the UI thread:
// - success: (true, 0, "") for a snapshot; (Result, ErrorId, ErrorMessage, selected index) for
//   the machine list, where a drop-down that could not be filled leaves (0, 57, "Combo box could
//   not be updated correctly.");
// - failure: (false, 56, the failure text).

// Runs the record's snapshot command and judges its exit code and output.
void TakeSnapshotWorker(TakeSnapshotParams params);

// Runs `list vms`, puts the machines into the drop-down on the UI thread, waits 100 ms and
// calls back with the selected index (1 when there are machines, else 0).
void UpdateVmNamesWorker(UpdateVmNamesParams params);

} // namespace Tarnwick::App
