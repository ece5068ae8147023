#pragma once

#include "vm/VmControl.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Tarnwick::App {

// The machine list asked of VirtualBox as soon as the settings are read, on a thread of its own
// while the window and its document load (VBoxManage answers `list vms` in a tenth of a second to
// a second: the start would otherwise wait for that after the document has asked). Counts itself
// in ActiveWorkerCount while the command runs. Starts nothing when the folder holds no VBoxManage
// (the document will not ask for the list then).
void StartListingMachinesEarly(const std::string& vboxFolder, std::int32_t timeoutSeconds);

// For the first request of the run: when it asks exactly what the early list asked (the same
// command line and time-out), that list's outcome, waited for (its failure is thrown as the
// command's own). Otherwise, and for every later request, nothing: the request runs its own.
std::optional<Vm::MachineList> TakeEarlyMachineList(const std::string& commandLine,
                                                    std::int32_t timeoutSeconds);

} // namespace Tarnwick::App
