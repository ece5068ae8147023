#pragma once

#include "app/NativeCallRecord.h"

namespace Tarnwick::App {

// The worker bodies of the asynchronous native calls. Each runs on a worker thread of its own
// with its own copy of the record, counts itself in and out of ActiveWorkerCount (on success
// after its callback, on failure before it), never touches the document itself and calls the
// record's Callback exactly once on the UI thread:
// - success: (true, 0, "", the new snapshot's UUID or "" when the take named none) for a
//   snapshot; (Result, ErrorId, ErrorMessage, selected index) for the machine list, where a
//   list that could not be filled leaves (0, 57, "Combo box could not be updated
//   correctly."); (true, 0, "", depth, snapshots left, snapshots the series needs, whether it
//   would pass the limit, the first snapshot's number) for the depth check; (true, 0, "") for a
//   delete;
// - failure: (false, 56, the failure text).

// Runs the record's snapshot command and judges its exit code and output; reads the new
// snapshot's UUID (a take that names none fails when the record needs it). When Param1 is a
// function, it is called on the UI thread with VirtualBox's percentages as they arrive (a slow
// UI is given the newest only), never after the callback.
void TakeSnapshotWorker(TakeSnapshotParams params);

// Lists the machine's snapshots and answers how deep its current snapshot lies, how many more
// VirtualBox allows below it, how many of the record's series stand on the chain at most (with
// its retention, if any) and whether the series would therefore pass the limit. Answers too
// the number in the series' first snapshot name (1, or with Continue Numbering the next free one)
// and, when the series may start, records it as the window's series (WindowSeries.h).
void ReadSnapshotDepthWorker(ReadSnapshotDepthParams params);

// Deletes the record's snapshot and judges the delete like a take.
void DeleteSnapshotWorker(DeleteSnapshotParams params);

// Answers whether the record's failed take or delete is tried again: (true, 0, "", whether the
// failure found the machine busy (and the settings try a busy machine again), whether a retry
// is left before the next snapshot is due, the wait in milliseconds, the status line meanwhile).
// The series is the script's to run; the decisions are vm/'s, the same as the command line's.
void BusyRetryWorker(BusyRetryParams params);

// Runs `list vms`, puts the machines into the machine list on the UI thread, waits 100 ms and
// calls back with the selected index (1 when there are machines, else 0).
void UpdateVmNamesWorker(UpdateVmNamesParams params);

} // namespace Tarnwick::App
