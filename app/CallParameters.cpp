/*
 * Builds the parameters of the asynchronous native calls from the main window's form, each builder
 * wrapped in Guarded under its own operation, so a failure returns false. The builders read the
 * VBoxManage folder, the selected machine and the call's other fields straight from the form. They
 * turn these into VBoxManage command lines through the Vm helpers and take the call's own values
 * from Param1 to Param3.
 */
#include "app/CallParameters.h"

#include "app/MainForm.h"
#include "app/WindowSeries.h"
#include "support/Guarded.h"
#include "support/Version.h"
#include "vm/SeriesSnapshots.h"
#include "vm/Uuid.h"
#include "vm/VmControl.h"

namespace Tarnwick::App {

bool GetTakeSnapshotParams(TakeSnapshotParams& params) {
    return Guarded(Operation::GetTakeSnapshotParams, false, [&] {
        using namespace MainForm;
        const Engine::Element root = Root();
        const std::string folder = Find(root, VboxPathInput).GetValue().ToString();
        // The machine is the selected row's text, not the value of an input.
        const std::string vmName = Find(root, VmNameSelected).GetText();
        const std::string prefix = Find(root, SnapsPrefixInput).GetValue().ToString();
        const std::int32_t number = params.Param2.ToInt();
        // Described and live as the settings say.
        Vm::TakeManner manner;
        manner.live = Find(root, TakeLiveSwitch).IsChecked();
        if (Find(root, DescribeSnapshotsSwitch).IsChecked()) {
            const WindowSeries series = CurrentWindowSeries();
            // Gives the snapshot's place in the series. Number 12 in a series whose firstNumber is
            // 10 gives 12 - 10 + 1 = 3, the third of series.count.
            manner.description = Vm::SeriesSnapshotDescription(
                CurrentAppVersionText, number - series.firstNumber + 1, series.count, series.start,
                series.intervalSeconds);
        }
        // Built after the manner is complete, so the command carries the live switch and any
        // description.
        params.CommandLine = Vm::SnapshotCommandLine(folder, vmName, prefix, number, manner);
        params.TimeoutSeconds = Find(root, SnapsTimeoutInput).GetValue().ToInt();
        // Only a Param3 of exactly 1 asks for the UUID; every other value means it is not needed.
        params.NeedsUuid = params.Param3.ToInt() == 1;
        params.SnapshotName = Vm::SnapshotName(prefix, number);
        // Built from the same folder and machine as the take, so the listing covers the machine
        // being snapshotted.
        params.ListCommandLine = Vm::SnapshotListCommandLine(folder, vmName);
        return true;
    });
}

bool GetUpdateVmNamesParams(UpdateVmNamesParams& params) {
    return Guarded(Operation::GetUpdateVmNamesParams, false, [&] {
        using namespace MainForm;
        using Operation = Engine::ElementStep::Operation;
        // Both values come from one call into the document; the answers follow the step order,
        // with the folder first and the time-out second.
        const std::vector<Engine::Value> answers =
            Apply(Root(), {{VboxPathInput, Operation::GetValue, Engine::Value()},
                           {SnapsTimeoutInput, Operation::GetValue, Engine::Value()}});
        params.CommandLine = Vm::ListVmsCommandLine(answers[0].ToString());
        params.TimeoutSeconds = answers[1].ToInt();
        return true;
    });
}

bool GetReadSnapshotDepthParams(ReadSnapshotDepthParams& params) {
    return Guarded(Operation::GetReadSnapshotDepthParams, false, [&] {
        using namespace MainForm;
        const Engine::Element root = Root();
        const std::string folder = Find(root, VboxPathInput).GetValue().ToString();
        const std::string vmName = Find(root, VmNameSelected).GetText();
        params.CommandLine = Vm::SnapshotListCommandLine(folder, vmName);
        params.TimeoutSeconds = Find(root, SnapsTimeoutInput).GetValue().ToInt();
        params.InfoCommandLine = Vm::ShowVmInfoCommandLine(folder, vmName);
        params.VmName = vmName;
        params.NumSnaps = params.Param2.ToInt();
        params.KeepNewest = params.Param3.ToInt();
        params.SnapsPrefix = Find(root, SnapsPrefixInput).GetValue().ToString();
        params.ContinueNumbering = Find(root, ContinueNumberingSwitch).IsChecked();
        params.IntervalSeconds = Find(root, SnapsIntervalInput).GetValue().ToInt();
        return true;
    });
}

bool GetDeleteSnapshotParams(DeleteSnapshotParams& params) {
    return Guarded(Operation::GetDeleteSnapshotParams, false, [&] {
        using namespace MainForm;
        params.SnapshotUuid = params.Param2.ToString();
        // The UUID is checked before the form is read, so a bad one fails without touching the
        // document.
        if (!Vm::IsUuid(params.SnapshotUuid))
            Raise("Invalid snapshot UUID.");
        const Engine::Element root = Root();
        const std::string folder = Find(root, VboxPathInput).GetValue().ToString();
        const std::string vmName = Find(root, VmNameSelected).GetText();
        params.CommandLine = Vm::SnapshotDeleteCommandLine(folder, vmName, params.SnapshotUuid);
        params.TimeoutSeconds = Find(root, SnapsTimeoutInput).GetValue().ToInt();
        return true;
    });
}

bool GetBusyRetryParams(BusyRetryParams& params) {
    return Guarded(Operation::GetBusyRetryParams, false, [&] {
        params.FailureText = params.Param1.ToString();
        params.RetriesDone = params.Param2.ToInt();
        params.MillisecondsLeft = params.Param3.ToInt();
        // Only the switch comes from the form; the other three values are the call's own
        // arguments.
        params.RetryBusy = MainForm::Find(MainForm::Root(), MainForm::RetryBusySwitch).IsChecked();
        return true;
    });
}

} // namespace Tarnwick::App
