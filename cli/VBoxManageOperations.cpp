#include "cli/VBoxManageOperations.h"

#include "support/ErrorIds.h"
#include "vm/SnapshotOperations.h"
#include "vm/VBoxManageRuns.h"
#include "vm/VmControl.h"

#include <exception>
#include <utility>

namespace Tarnwick::Cli {
namespace {

// Runs a VirtualBox operation off the UI thread, where its failure text travels instead of being
// reported, and turns that text into the failure the series reports once (under the ID the
// window gives a failed worker).
template <class Operation> auto Judged(Operation operation) {
    try {
        return operation();
    } catch (const std::string& text) {
        throw OperationFailure{ErrorId::WorkerFailure, text};
    } catch (const std::exception& e) {
        const std::string text = e.what();
        throw OperationFailure{ErrorId::WorkerFailure, text.empty() ? "Unknown exception" : text};
    }
}

} // namespace

VBoxManageOperations::VBoxManageOperations(std::string folder, std::string machine,
                                           std::string snapshotPrefix, std::int32_t timeout)
    : vboxFolder(std::move(folder)), vmName(std::move(machine)), prefix(std::move(snapshotPrefix)),
      timeoutSeconds(timeout) {}

Vm::SnapshotTree VBoxManageOperations::Snapshots() {
    return Judged([&] { return *Vm::ReadSnapshotTree(vboxFolder, vmName, timeoutSeconds); });
}

std::string VBoxManageOperations::Take(int number, const Vm::TakeManner& manner,
                                       const std::function<void(int percent)>& percentSeen) {
    return Judged([&] {
        return *Vm::TakeSnapshot(vboxFolder, vmName, prefix, number, timeoutSeconds, manner,
                                 percentSeen);
    });
}

void VBoxManageOperations::Delete(const std::string& uuid) {
    Judged([&] { return Vm::DeleteSnapshot(vboxFolder, vmName, uuid, timeoutSeconds); });
}

Vm::MachineList ListMachines(const std::string& vboxFolder, std::int32_t timeoutSeconds) {
    return Judged(
        [&] { return Vm::RunListVms(Vm::ListVmsCommandLine(vboxFolder), timeoutSeconds); });
}

} // namespace Tarnwick::Cli
