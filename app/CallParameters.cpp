#include "app/CallParameters.h"

#include "app/MainForm.h"
#include "support/Guarded.h"
#include "vm/VmControl.h"

namespace Tarnwick::App {

bool GetTakeSnapshotParams(TakeSnapshotParams& params) {
    return Guarded(Operation::GetTakeSnapshotParams, false, [&] {
        using namespace MainForm;
        const Engine::Element root = Root();
        const std::string folder = Find(root, VboxPathInput).GetValue().ToString();
        const std::string vmName = Find(root, VmNameSelected).GetText();
        const std::string prefix = Find(root, SnapsPrefixInput).GetValue().ToString();
        params.CommandLine = Vm::SnapshotCommandLine(folder, vmName, prefix, params.Param2.ToInt());
        params.TimeoutSeconds = Find(root, SnapsTimeoutInput).GetValue().ToInt();
        return true;
    });
}

bool GetUpdateVmNamesParams(UpdateVmNamesParams& params) {
    return Guarded(Operation::GetUpdateVmNamesParams, false, [&] {
        const Engine::Element root = MainForm::Root();
        const std::string folder =
            MainForm::Find(root, MainForm::VboxPathInput).GetValue().ToString();
        params.CommandLine = Vm::ListVmsCommandLine(folder);
        return true;
    });
}

} // namespace Tarnwick::App
