#include "app/FormBinding.h"

#include "app/AppState.h"
#include "app/MainForm.h"
#include "config/AppConfig.h"
#include "config/SettingsWriter.h"
#include "support/Guarded.h"

namespace Tarnwick::App {
namespace {

using namespace MainForm;

AppConfig::AppConfig& RequireConfig() {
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
    return Guarded(Operation::PopulateFormValues, false, [] {
        const AppConfig::AppConfig& config = RequireConfig();
        const Engine::Element root = Root();
        using Engine::Value;
        Find(root, SaveOnExitSwitch).SetChecked(config.GetIsSaveOnExit());
        Find(root, FirstSnapSwitch).SetChecked(config.GetIsFirstSnapImmediate());
        Find(root, NumSnapsInput).SetValue(Value::Int(config.GetNumSnaps()));
        Find(root, SnapsIntervalInput).SetValue(Value::Int(config.GetSnapsInterval()));
        Find(root, SnapsTimeoutInput).SetValue(Value::Int(config.GetSnapsTimeout()));
        Find(root, VboxPathInput).SetValue(Value::String(config.GetVboxPath()));
        Find(root, VmNameInput).SetValue(Value::String(config.GetVmName()));
        Find(root, SnapsPrefixInput).SetValue(Value::String(config.GetSnapsPrefix()));
        Find(root, KeepNewestSwitch).SetChecked(config.GetIsKeepNewest());
        Find(root, KeepNewestInput).SetValue(Value::Int(config.GetKeepNewest()));
        return true;
    });
}

bool SaveFormValues(const Engine::Value& isExitingValue) {
    return Guarded(Operation::SaveFormValues, false, [&] {
        const bool isExiting = isExitingValue.ToInt() != 0;
        AppConfig::AppConfig& config = RequireConfig();
        const Engine::Element root = Root();

        const bool saveOnExit = Find(root, SaveOnExitSwitch).IsChecked();
        Require(config.SetIsSaveOnExit(saveOnExit), "is save on exit");
        if (isExiting && !saveOnExit)
            return true;

        Require(config.SetIsFirstSnapImmediate(Find(root, FirstSnapSwitch).IsChecked()),
                "is first snapshot immediate");
        Require(config.SetNumSnaps(Find(root, NumSnapsInput).GetValue().ToInt()),
                "number of snapshots");
        Require(config.SetSnapsInterval(Find(root, SnapsIntervalInput).GetValue().ToInt()),
                "snapshots interval");
        Require(config.SetSnapsTimeout(Find(root, SnapsTimeoutInput).GetValue().ToInt()),
                "snapshots timeout");
        Require(config.SetVboxPath(Find(root, VboxPathInput).GetValue().ToString()),
                "VBoxManage path");

        const Engine::Element dropDown = Find(root, VmNameSelect);
        const std::int32_t position = dropDown.GetValue().ToInt();
        std::string vmName;
        if (position >= 1) {
            const std::optional<Engine::Element> option = dropDown.NthChild(position - 1);
            if (!option)
                Raise("Could not find selected \"vm_name\" option in DOM.");
            vmName = option->GetText();
        }
        Require(config.SetVmName(std::move(vmName)), "VM name");

        Require(config.SetSnapsPrefix(Find(root, SnapsPrefixInput).GetValue().ToString()),
                "snapshot prefix");
        Require(config.SetIsKeepNewest(Find(root, KeepNewestSwitch).IsChecked()),
                "keep only the newest");
        Require(config.SetKeepNewest(Find(root, KeepNewestInput).GetValue().ToInt()),
                "snapshots to keep");
        return AppConfig::WriteAppConfig(&config, isExiting);
    });
}

} // namespace Tarnwick::App
