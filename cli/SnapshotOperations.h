#pragma once

#include "vm/SnapshotTree.h"
#include "vm/VmControl.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Tarnwick::Cli {

// A failed VirtualBox operation: the error ID and text it is reported under.
struct OperationFailure {
    std::int32_t errorId;
    std::string text;
};

// What a series does to the machine. Each call runs one VBoxManage command to its end and throws
// OperationFailure when it fails; calls may come from any one thread at a time.
class SnapshotOperations {
public:
    virtual ~SnapshotOperations() = default;
    // The machine's snapshots (empty when it has none).
    virtual Vm::SnapshotTree Snapshots() = 0;
    // Takes the snapshot "<prefix><number>", described and live as `manner` says; returns its
    // UUID. `percentSeen` is given VirtualBox's percentages as they come, on the thread that
    // reads them.
    virtual std::string Take(int number, const Vm::TakeManner& manner,
                             const std::function<void(int percent)>& percentSeen) = 0;
    // Deletes the snapshot with this UUID.
    virtual void Delete(const std::string& uuid) = 0;
};

} // namespace Tarnwick::Cli
