#pragma once

#include "vm/ChildProcess.h"
#include "vm/SnapshotTree.h"
#include "vm/VmControl.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Tarnwick::Vm {

// Each runs one VBoxManage command line (built by VmControl.h) with a runner of its own,
// waits for it, judges what it did and returns what it gave; otherwise it raises the failure
// text. Off the UI thread the runner's own text arrives unchanged (a time-out, a program that
// cannot be started); on the UI thread the runner reports it and this raises its own. For the
// workers and the guarded operations of SnapshotOperations.h.

// `list vms`: the machines that can be used, and how many VirtualBox cannot read.
MachineList RunListVms(const std::string& commandLine, std::int32_t timeoutSeconds);

// A take: exit code 0 and the progress line, or the failure text; returns the output.
// `observer` (when set) is given the progress line's percentages as they come.
std::string RunTakeSnapshot(const std::string& commandLine, std::int32_t timeoutSeconds,
                            ChildProcess::ProgressObserver observer = {});

// The UUID of the snapshot `snapshotName` that a successful take made: from the take's English
// sentence when it is there, else from the machine's snapshot list after the take
// (`listCommandLine`, TakenSnapshotUuidFromList). Raises "Take snapshot command did not report
// the UUID of the new snapshot." with the take's output when neither names it (a series that
// deletes its old snapshots could never delete it).
std::string TakenSnapshotUuid(const std::string& takeOutput, std::string_view snapshotName,
                              const std::string& listCommandLine, std::int32_t timeoutSeconds);

// `snapshot <vm> list --machinereadable`: the snapshot tree. When it gives none,
// `showvminfo <vm> --machinereadable` (`infoCommandLine`) decides whether the machine has no
// snapshots (an empty tree) or the list failed (its failure text).
SnapshotTree RunListSnapshots(const std::string& commandLine, const std::string& infoCommandLine,
                              std::int32_t timeoutSeconds);

// A delete, judged like a take.
void RunDeleteSnapshot(const std::string& commandLine, std::int32_t timeoutSeconds);

} // namespace Tarnwick::Vm
