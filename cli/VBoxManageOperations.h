#pragma once

#include "cli/SnapshotOperations.h"
#include "vm/VmControl.h"

#include <cstdint>
#include <string>

namespace Tarnwick::Cli {

// The series' operations as VBoxManage commands on one machine, each run to its end with the
// runner and judged as the window judges them.
class VBoxManageOperations : public SnapshotOperations {
public:
    VBoxManageOperations(std::string vboxFolder, std::string vmName, std::string prefix,
                         std::int32_t timeoutSeconds);

    Vm::SnapshotTree Snapshots() override;
    std::string Take(int number, const Vm::TakeManner& manner,
                     const std::function<void(int percent)>& percentSeen) override;
    void Delete(const std::string& uuid) override;

private:
    std::string vboxFolder;
    std::string vmName;
    std::string prefix;
    std::int32_t timeoutSeconds;
};

// The machines `list vms` names, in order, and those VirtualBox cannot read. Throws
// OperationFailure.
Vm::MachineList ListMachines(const std::string& vboxFolder, std::int32_t timeoutSeconds);

} // namespace Tarnwick::Cli
