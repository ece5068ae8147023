#include "app/FormBinding.h"

#include "app/AppState.h"
#include "app/MainForm.h"
#include "app/SettingsAtStart.h"
#include "config/AppConfig.h"
#include "config/SettingsWriter.h"
#include "support/Guarded.h"

#include <cstddef>
#include <optional>
#include <vector>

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

// A text the form was filled with: the settings' bytes, and the text the form gave back for
// them. The document holds Unicode text, so bytes that are not UTF-8 come back changed; a field
// that still gives back the same text was not edited and keeps the bytes.
struct FilledText {
    std::string stored;
    std::string shown;

    std::string Kept(const std::string& now) const { return now == shown ? stored : now; }
};

// What PopulateFormValues put into the form; nothing until it has (UI thread only). Before then
// the form holds the page's own values, which the user never saw settle: a save on exit then
// writes nothing.
struct FilledForm {
    FilledText vboxPath;
    FilledText vmName;
    FilledText snapsPrefix;
};
std::optional<FilledForm> filled;

// The switches of a series that runs unattended, each bound to its setting the same way.
struct SwitchSetting {
    Control control;
    bool (AppConfig::AppConfig::*get)() const;
    bool (AppConfig::AppConfig::*set)(bool);
    const char* what;
};
constexpr SwitchSetting UnattendedSwitches[] = {
    {NotifySeriesEndSwitch, &AppConfig::AppConfig::GetIsNotifySeriesEnd,
     &AppConfig::AppConfig::SetIsNotifySeriesEnd, "notify when a series ends"},
    {DescribeSnapshotsSwitch, &AppConfig::AppConfig::GetIsDescribeSnapshots,
     &AppConfig::AppConfig::SetIsDescribeSnapshots, "describe snapshots"},
    {TakeLiveSwitch, &AppConfig::AppConfig::GetIsTakeLive, &AppConfig::AppConfig::SetIsTakeLive,
     "take without pausing"},
    {ContinueNumberingSwitch, &AppConfig::AppConfig::GetIsContinueNumbering,
     &AppConfig::AppConfig::SetIsContinueNumbering, "continue numbering"},
    {RetryBusySwitch, &AppConfig::AppConfig::GetIsRetryBusy, &AppConfig::AppConfig::SetIsRetryBusy,
     "try again when the machine is busy"},
};

std::string TextOf(const Engine::Element& root, const Control& control) {
    return Find(root, control).GetValue().ToString();
}

} // namespace

bool PopulateFormValues() {
    return Guarded(Operation::PopulateFormValues, false, [] {
        if (!CurrentAppConfig) {
            ShowSettingsFailureOnce();
            return false;
        }
        const AppConfig::AppConfig& config = *CurrentAppConfig;
        using Engine::Value;
        using Operation = Engine::ElementStep::Operation;
        std::vector<ControlStep> steps;
        const auto check = [&](const Control& control, bool on) {
            steps.push_back({control, Operation::SetChecked, Value::Bool(on)});
        };
        const auto number = [&](const Control& control, std::int32_t value) {
            steps.push_back({control, Operation::SetValue, Value::Int(value)});
        };
        // A text is read back at once: the form's own view of it. Answers the read's place.
        const auto text = [&](const Control& control, const std::string& value) {
            steps.push_back({control, Operation::SetValue, Value::String(value)});
            steps.push_back({control, Operation::GetValue, Value()});
            return steps.size() - 1;
        };
        check(SaveOnExitSwitch, config.GetIsSaveOnExit());
        check(FirstSnapSwitch, config.GetIsFirstSnapImmediate());
        number(NumSnapsInput, config.GetNumSnaps());
        number(SnapsIntervalInput, config.GetSnapsInterval());
        number(SnapsTimeoutInput, config.GetSnapsTimeout());
        const std::size_t vboxPath = text(VboxPathInput, config.GetVboxPath());
        const std::size_t vmName = text(VmNameInput, config.GetVmName());
        const std::size_t snapsPrefix = text(SnapsPrefixInput, config.GetSnapsPrefix());
        check(KeepNewestSwitch, config.GetIsKeepNewest());
        number(KeepNewestInput, config.GetKeepNewest());
        for (const auto& [control, get, set, what] : UnattendedSwitches)
            check(control, (config.*get)());
        // One call into the document for the whole form.
        const std::vector<Value> answers = Apply(Root(), steps);
        filled = FilledForm{{config.GetVboxPath(), answers[vboxPath].ToString()},
                            {config.GetVmName(), answers[vmName].ToString()},
                            {config.GetSnapsPrefix(), answers[snapsPrefix].ToString()}};
        return true;
    });
}

bool SaveFormValues(const Engine::Value& isExitingValue) {
    return Guarded(Operation::SaveFormValues, false, [&] {
        const bool isExiting = isExitingValue.ToInt() != 0;
        if (isExiting && !filled)
            return true;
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
        const auto text = [&](const Control& control, FilledText FilledForm::*field) {
            const std::string now = TextOf(root, control);
            return filled ? ((*filled).*field).Kept(now) : now;
        };
        Require(config.SetVboxPath(text(VboxPathInput, &FilledForm::vboxPath)), "VBoxManage path");
        // The machine the user chose, or the one the settings named until the user chooses
        // another: the list may be between fills (its first machine selected, or none,
        // until the remembered one is selected again).
        Require(config.SetVmName(text(VmNameInput, &FilledForm::vmName)), "VM name");
        Require(config.SetSnapsPrefix(text(SnapsPrefixInput, &FilledForm::snapsPrefix)),
                "snapshot prefix");
        Require(config.SetIsKeepNewest(Find(root, KeepNewestSwitch).IsChecked()),
                "keep only the newest");
        Require(config.SetKeepNewest(Find(root, KeepNewestInput).GetValue().ToInt()),
                "snapshots to keep");
        for (const auto& [control, get, set, what] : UnattendedSwitches)
            Require((config.*set)(Find(root, control).IsChecked()), what);
        return AppConfig::WriteAppConfig(&config, isExiting);
    });
}

} // namespace Tarnwick::App
