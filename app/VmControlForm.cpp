#include "app/VmControlForm.h"

#include "app/AppState.h"
#include "app/MainDocument.h"
#include "app/engine/Window.h"
#include "support/Guarded.h"
#include "vm/VmControl.h"

namespace Tarnwick::VmControl {

bool GetTakeSnapshotParams(TakeSnapshotParams& params) {
    return Guarded(54, "Tarnwick::VmControl::GetTakeSnapshotParams", false, [&] {
        const Engine::Element root = MainDocumentRoot();
        const std::string folder =
            FindInDom(root, "#vbox_path > input", "vbox_path").GetValue().ToString();
        const std::string vmName =
            FindInDom(root, "#vm_name > select option:checked", "vm_name").GetText();
        const std::string prefix =
            FindInDom(root, "#snaps_prefix > input", "snaps_prefix").GetValue().ToString();
        params.CommandLine = SnapshotCommandLine(folder, vmName, prefix, params.Param2.ToInt());
        params.TimeoutSeconds =
            FindInDom(root, "#snaps_timeout > input", "snaps_timeout").GetValue().ToInt();
        return true;
    });
}

bool GetUpdateVmNamesParams(UpdateVmNamesParams& params) {
    return Guarded(55, "Tarnwick::VmControl::GetUpdateVmNamesParams", false, [&] {
        const Engine::Element root = MainDocumentRoot();
        const std::string folder =
            FindInDom(root, "#vbox_path > input", "vbox_path").GetValue().ToString();
        params.CommandLine = ListVmsCommandLine(folder);
        return true;
    });
}

bool FillMainWindowMachineDropDown(const std::string& optionsMarkup, std::int32_t value) {
    if (MainWindowHandle == nullptr)
        return false;
    const std::optional<Engine::Element> root = MainWindowHandle->Root();
    if (!root)
        return false;
    const std::optional<Engine::Element> dropDown = root->SelectFirst("#vm_name > select");
    if (!dropDown)
        return false;
    dropDown->SetInnerHtml(optionsMarkup);
    dropDown->SetValue(Engine::Value::Int(value));
    return true;
}

} // namespace Tarnwick::VmControl
