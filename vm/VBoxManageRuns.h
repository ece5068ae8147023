#pragma once

#include "vm/SnapshotTree.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tarnwick::Vm {

// Each runs one VBoxManage command line (built by VmControl.h) with a runner of its own,
// waits for it, judges what it did and returns what it gave; otherwise it raises the failure
// text. Off the UI thread the runner's own text arrives unchanged (a time-out, a program that
// cannot be started); on the UI thread the runner reports it and this raises its own. For the
// workers and the guarded operations of SnapshotOperations.h.

// `list vms`: the machine names.
std::vector<std::string> RunListVms(const std::string& commandLine, std::int32_t timeoutSeconds);

// A take: exit code 0 and the progress text, or the failure text; returns the output.
std::string RunTakeSnapshot(const std::string& commandLine, std::int32_t timeoutSeconds);

// The UUID of the snapshot that a successful take made, from the output RunTakeSnapshot
// returned; raises "Take snapshot command did not report the UUID of the new snapshot." with the
// output when it names none (a series that deletes its old snapshots could never delete it).
std::string TakenSnapshotUuid(const std::string& takeOutput);

// `snapshot <vm> list --machinereadable`: the snapshot tree; a machine without snapshots gives
// an empty one.
SnapshotTree RunListSnapshots(const std::string& commandLine, std::int32_t timeoutSeconds);

// A delete of the snapshot `snapshotUuid`, judged like a take.
void RunDeleteSnapshot(const std::string& commandLine, std::string_view snapshotUuid,
                       std::int32_t timeoutSeconds);

} // namespace Tarnwick::Vm
