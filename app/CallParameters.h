#pragma once

#include "app/NativeCallRecord.h"

// The parameter builders of the asynchronous native calls: they read the main window's form on
// the UI thread.
namespace Tarnwick::App {

// Reads the folder, the selected machine, the prefix and the time-out from the form and fills
// the snapshot command line (the number comes from Param2). Reports under ID 54.
bool GetTakeSnapshotParams(TakeSnapshotParams& params);

// Reads the folder from the form and fills the `list vms` command line. Reports under ID 55.
bool GetUpdateVmNamesParams(UpdateVmNamesParams& params);

} // namespace Tarnwick::App
