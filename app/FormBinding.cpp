#include "app/FormBinding.h"

#include "app/AppConstants.h"
#include "app/AppState.h"
#include "app/MainDocument.h"
#include "config/AppConfig.h"
#include "config/SettingsWriter.h"
#include "support/Guarded.h"

namespace Tarnwick::AppConfig {
namespace {

const char* const SaveOnExitSwitch = "#is_save_on_exit .toggle_switch";
const char* const FirstSnapSwitch = "#is_first_snap_immediate .toggle_switch";
const char* const NumSnapsInput = "#num_snaps > input";
const char* const SnapsIntervalInput = "#snaps_interval > input";
const char* const SnapsTimeoutInput = "#snaps_timeout > input";
const char* const VboxPathInput = "#vbox_path > input";
const char* const VmNameInput = "#vm_name > input";
const char* const VmNameSelect = "#vm_name > select";
const char* const SnapsPrefixInput = "#snaps_prefix > input";

AppConfig& RequireConfig() {
    if (!CurrentAppConfig)
        Raise("Could not retrieve app config data.");
    return *CurrentAppConfig;
}

void Require(bool stored, const char* option) {
    if (!stored)
        Raise(std::string("Could not set \"") + option + "\" option.");
}

} // namespace

bool PopulateFormValues() {
    return Guarded(24, "Tarnwick::AppConfig::PopulateFormValues", false, [] {
        const AppConfig& config = RequireConfig();
        const Engine::Element root = MainDocumentRoot();
        using Engine::Value;
        FindInDom(root, SaveOnExitSwitch, SettingIsSaveOnExit).SetChecked(config.GetIsSaveOnExit());
        FindInDom(root, FirstSnapSwitch, SettingIsFirstSnapImmediate)
            .SetChecked(config.GetIsFirstSnapImmediate());
        FindInDom(root, NumSnapsInput, SettingNumSnaps).SetValue(Value::Int(config.GetNumSnaps()));
        FindInDom(root, SnapsIntervalInput, SettingSnapsInterval)
            .SetValue(Value::Int(config.GetSnapsInterval()));
        FindInDom(root, SnapsTimeoutInput, SettingSnapsTimeout)
            .SetValue(Value::Int(config.GetSnapsTimeout()));
        FindInDom(root, VboxPathInput, SettingVboxPath)
            .SetValue(Value::String(config.GetVboxPath()));
        FindInDom(root, VmNameInput, SettingVmName).SetValue(Value::String(config.GetVmName()));
        FindInDom(root, SnapsPrefixInput, SettingSnapsPrefix)
            .SetValue(Value::String(config.GetSnapsPrefix()));
        return true;
    });
}

bool SaveFormValues(Engine::Value isExitingValue) {
    return Guarded(31, "Tarnwick::AppConfig::SaveFormValues", false, [&] {
        const bool isExiting = isExitingValue.ToInt() != 0;
        AppConfig& config = RequireConfig();
        const Engine::Element root = MainDocumentRoot();

        const bool saveOnExit = FindInDom(root, SaveOnExitSwitch, SettingIsSaveOnExit).IsChecked();
        Require(config.SetIsSaveOnExit(saveOnExit), "is save on exit");
        if (isExiting && !saveOnExit)
            return true;

        Require(config.SetIsFirstSnapImmediate(
                    FindInDom(root, FirstSnapSwitch, SettingIsFirstSnapImmediate).IsChecked()),
                "is first snapshot immediate");
        Require(
            config.SetNumSnaps(FindInDom(root, NumSnapsInput, SettingNumSnaps).GetValue().ToInt()),
            "number of snapshots");
        Require(config.SetSnapsInterval(
                    FindInDom(root, SnapsIntervalInput, SettingSnapsInterval).GetValue().ToInt()),
                "snapshots interval");
        Require(config.SetSnapsTimeout(
                    FindInDom(root, SnapsTimeoutInput, SettingSnapsTimeout).GetValue().ToInt()),
                "snapshots timeout");
        Require(config.SetVboxPath(
                    FindInDom(root, VboxPathInput, SettingVboxPath).GetValue().ToString()),
                "VBoxManage path");

        // The drop-down's value is the 1-based position of the chosen machine (0: no machine).
        const Engine::Element dropDown = FindInDom(root, VmNameSelect, SettingVmName);
        const std::int32_t position = dropDown.GetValue().ToInt();
        std::string vmName;
        if (position >= 1) {
            const std::optional<Engine::Element> option = dropDown.NthChild(position - 1);
            if (!option)
                Raise("Could not find selected \"vm_name\" option in DOM.");
            vmName = option->GetText();
        }
        Require(config.SetVmName(std::move(vmName)), "VM name");

        Require(config.SetSnapsPrefix(
                    FindInDom(root, SnapsPrefixInput, SettingSnapsPrefix).GetValue().ToString()),
                "snapshot prefix");
        return WriteAppConfig(&config, isExiting);
    });
}

} // namespace Tarnwick::AppConfig
