#pragma once

#include "app/NativeCallRecord.h"

// The parameter builders of the asynchronous native calls: they read the main window's form on
// the UI thread.
namespace Tarnwick::App {

// Reads the folder, the selected machine, the prefix, the time-out and the switches "Take Without
// Pausing" and "Describe Snapshots" from the form and fills the snapshot command line (the number
// comes from Param2; Param3 1: the UUID is needed); a described take says which snapshot of the
// window's series (WindowSeries.h) it is. Reports under ID 54.
bool GetTakeSnapshotParams(TakeSnapshotParams& params);

// Reads the folder from the form and fills the `list vms` command line. Reports under ID 55.
bool GetUpdateVmNamesParams(UpdateVmNamesParams& params);

// Reads the folder and the selected machine from the form and fills the `snapshot list` command
// line; the series' number of snapshots comes from Param2, how many it keeps from Param3 (0: all);
// its prefix, interval and "Continue Numbering" from the form. Reports under ID 62.
bool GetReadSnapshotDepthParams(ReadSnapshotDepthParams& params);

// Reads the folder, the selected machine and the time-out from the form and fills the delete
// command line for the UUID in Param2. Anything but a UUID is refused ("Invalid snapshot
// UUID."): a series deletes its own snapshots by UUID, never by name. Reports under ID 63.
bool GetDeleteSnapshotParams(DeleteSnapshotParams& params);

// Reads the "Try Again When the Machine Is Busy" switch; the failure text comes from Param1, the
// retries so far from Param2, the milliseconds before the next snapshot is due from Param3
// (negative: none is). Reports under ID 65.
bool GetBusyRetryParams(BusyRetryParams& params);

} // namespace Tarnwick::App
