#pragma once

#include "vm/ChildProcess.h"
#include "vm/SnapshotTree.h"
#include "vm/VmControl.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Tarnwick::Vm {

// The snapshot commands of a series as blocking guarded operations, for whatever runs a series
// (a worker of the window, the command-line front end). Each builds its command line from the
// VirtualBox folder and the machine, runs it with a runner of its own and waits for it. Like
// every guarded operation: on the UI thread a failure is reported under the operation's ID and
// its failure value is returned; on any other thread nothing is reported, and the failure text
// travels to the caller unchanged, for the caller to pass on.

// The machine's snapshot tree (its CurrentDepth() is what the depth limit counts); a machine
// without snapshots gives an empty tree. ID 59; failure value none.
std::optional<SnapshotTree> ReadSnapshotTree(const std::string& vboxFolder,
                                             const std::string& vmName,
                                             std::int32_t timeoutSeconds);

// Takes the snapshot "<prefix><number>" (described and live as `manner` says) and returns its UUID
// (TakenSnapshotUuid: a take whose snapshot cannot be named has failed, the series could never
// delete it); `observer` (when set) is given VirtualBox's percentages as they come, on the
// thread that reads them. ID 60; failure value none.
std::optional<std::string> TakeSnapshot(const std::string& vboxFolder, const std::string& vmName,
                                        const std::string& snapshotPrefix,
                                        std::int32_t snapshotNumber, std::int32_t timeoutSeconds,
                                        const TakeManner& manner = {},
                                        ChildProcess::ProgressObserver observer = {});

// Deletes the snapshot with this UUID (never by name: another snapshot may bear the same one).
// ID 61; failure value false.
bool DeleteSnapshot(const std::string& vboxFolder, const std::string& vmName,
                    const std::string& snapshotUuid, std::int32_t timeoutSeconds);

} // namespace Tarnwick::Vm
