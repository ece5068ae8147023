#pragma once

#include "vm/NativeCallRecord.h"

// The parts of the VirtualBox operations that read or change the main window's form. They run
// on the UI thread.
namespace Tarnwick::VmControl {

// Reads the folder, the selected machine, the prefix and the time-out from the form and fills
// the snapshot command line (the number comes from Param2). Reports under ID 54.
bool GetTakeSnapshotParams(TakeSnapshotParams& params);

// Reads the folder from the form and fills the `list vms` command line. Reports under ID 55.
bool GetUpdateVmNamesParams(UpdateVmNamesParams& params);

// Replaces the options of the main window's machine drop-down and sets its value; false when
// the document or the drop-down is missing. Installed as the machine-list worker's filler.
bool FillMainWindowMachineDropDown(const std::string& optionsMarkup, std::int32_t value);

} // namespace Tarnwick::VmControl
