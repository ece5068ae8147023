#include "vm/SnapshotOperations.h"

#include "support/Guarded.h"
#include "vm/VBoxManageRuns.h"
#include "vm/VmControl.h"

namespace Tarnwick::Vm {

std::optional<SnapshotTree> ReadSnapshotTree(const std::string& vboxFolder,
                                             const std::string& vmName,
                                             std::int32_t timeoutSeconds) {
    return Guarded(Operation::ReadSnapshotTree, std::optional<SnapshotTree>(), [&] {
        return std::optional<SnapshotTree>(
            RunListSnapshots(SnapshotListCommandLine(vboxFolder, vmName),
                             ShowVmInfoCommandLine(vboxFolder, vmName), timeoutSeconds));
    });
}

std::optional<std::string> TakeSnapshot(const std::string& vboxFolder, const std::string& vmName,
                                        const std::string& snapshotPrefix,
                                        std::int32_t snapshotNumber, std::int32_t timeoutSeconds,
                                        const TakeManner& manner,
                                        ChildProcess::ProgressObserver observer) {
    return Guarded(Operation::TakeSnapshot, std::optional<std::string>(), [&] {
        const std::string output = RunTakeSnapshot(
            SnapshotCommandLine(vboxFolder, vmName, snapshotPrefix, snapshotNumber, manner),
            timeoutSeconds, std::move(observer));
        return std::optional<std::string>(
            TakenSnapshotUuid(output, SnapshotName(snapshotPrefix, snapshotNumber),
                              SnapshotListCommandLine(vboxFolder, vmName), timeoutSeconds));
    });
}

bool DeleteSnapshot(const std::string& vboxFolder, const std::string& vmName,
                    const std::string& snapshotUuid, std::int32_t timeoutSeconds) {
    return Guarded(Operation::DeleteSnapshot, false, [&] {
        RunDeleteSnapshot(SnapshotDeleteCommandLine(vboxFolder, vmName, snapshotUuid),
                          timeoutSeconds);
        return true;
    });
}

} // namespace Tarnwick::Vm
