#include "cli/Commands.h"

#include "cli/CommandSupport.h"
#include "cli/DryRun.h"
#include "cli/ExitCodes.h"
#include "cli/Progress.h"
#include "cli/Series.h"
#include "cli/SignalCancellation.h"
#include "cli/Terminal.h"
#include "cli/VBoxManageOperations.h"
#include "config/AppConfig.h"
#include "config/SettingDefaults.h"
#include "config/SettingsReader.h"
#include "support/ErrorReporter.h"
#include "vm/NoMachinesReason.h"
#include "vm/VBoxManageNames.h"
#include "vm/VmControl.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace Tarnwick::Cli {
namespace {

// A series whose machine VirtualBox did not find before anything was taken may be looking in
// another account's machines: says so when this account gives that reason.
void ExplainMachineNotFound(const SeriesOutcome& outcome) {
    if (outcome.taken != 0 || !outcome.failure ||
        !Vm::IsObjectNotFoundFailure(outcome.failure->text))
        return;
    if (const std::string reason = Vm::ThisAccountNoMachinesReason(); !reason.empty())
        Complain(reason);
}

} // namespace

int RunTake(const TakeOptions& options) {
    const bool everyValueGiven = options.count && options.intervalSeconds && options.delayFirst &&
                                 (options.keepNewest || options.keepAll) && options.prefix &&
                                 options.vboxPath && options.timeoutSeconds;
    const std::unique_ptr<AppConfig::AppConfig> settings = ReadSettings(everyValueGiven);
    if (!settings)
        return BadUsage;
    SeriesPlan plan;
    plan.count = options.count.value_or(settings->GetNumSnaps());
    plan.interval =
        std::chrono::seconds(options.intervalSeconds.value_or(settings->GetSnapsInterval()));
    plan.delayFirst = options.delayFirst.value_or(settings->GetIsFirstSnapImmediate());
    if (options.keepNewest)
        plan.keepNewest = options.keepNewest;
    else if (settings->GetIsKeepNewest() && !options.keepAll)
        plan.keepNewest = settings->GetKeepNewest();
    const std::string prefix = options.prefix.value_or(settings->GetSnapsPrefix());
    plan.prefix = prefix;
    plan.continueNumbering = options.continueNumbering.value_or(settings->GetIsContinueNumbering());
    plan.live = options.live.value_or(settings->GetIsTakeLive());
    plan.retryBusy = options.retryBusy.value_or(settings->GetIsRetryBusy());
    if (options.busyWaitUnitMs)
        plan.busyWaitUnit = std::chrono::milliseconds(*options.busyWaitUnitMs);
    if (options.description)
        plan.description =
            *options.description ? SeriesPlan::Description::Given : SeriesPlan::Description::Series;
    else if (settings->GetIsDescribeSnapshots() && !options.noDescription)
        plan.description = SeriesPlan::Description::Series;
    if (options.description && *options.description)
        plan.givenDescription = **options.description;
    const std::string folder = options.vboxPath.value_or(settings->GetVboxPath());
    const std::int32_t timeout = options.timeoutSeconds.value_or(settings->GetSnapsTimeout());
    if (!HasVBoxManage(folder))
        return BadUsage;

    VBoxManageOperations operations(folder, options.vmName, prefix, timeout);
    if (options.dryRun) {
        try {
            const Vm::SnapshotTree tree = OffMainThread([&] { return operations.Snapshots(); });
            return PrintSeriesDryRun(stdout, plan, tree, std::time(nullptr)) ? AllTaken
                                                                             : WouldPassDepthLimit;
        } catch (const OperationFailure& failure) {
            ReportError(failure.errorId, failure.text);
            return OperationFailed;
        }
    }
    SignalCancellation cancellation;
    // One run per machine: the lock goes by the machine's UUID, whatever name it was given by. A
    // machine VirtualBox does not list needs none: the series fails on it, saying why.
    const std::optional<Vm::MachineList> machines = ListMachinesReported(folder, timeout);
    if (!machines)
        return OperationFailed;
    std::optional<Schedule::MachineLock> lock;
    if (const std::optional<Vm::MachineIdentity> machine =
            Vm::FindMachine(*machines, options.vmName)) {
        lock = LockMachine(*machine, "tarnwick-cli take", options.lockWaitSeconds, cancellation);
        if (!lock)
            return cancellation.Requested() ? cancellation.ExitCode() : MachineLocked;
    }
    const std::unique_ptr<SeriesObserver> progress =
        MakeProgress(stdout, IsTerminal(stdout), options.vmName, prefix);
    const SeriesOutcome outcome = RunSeries(plan, operations, *progress, cancellation);

    switch (outcome.end) {
    case SeriesEnd::Completed:
        return AllTaken;
    case SeriesEnd::Cancelled:
        return cancellation.ExitCode() != 0 ? cancellation.ExitCode() : Interrupted;
    case SeriesEnd::Failed:
        // The progress has reported the failure, before the summary.
        ExplainMachineNotFound(outcome);
        return OperationFailed;
    case SeriesEnd::WouldPassDepthLimit:
        Complain(DepthLimitText(outcome.startDepth, plan));
        return WouldPassDepthLimit;
    }
    return OperationFailed;
}

int RunListVms(const ListVmsOptions& options) {
    std::string folder;
    std::int32_t timeout = AppConfig::DefaultSnapsTimeout;
    if (options.vboxPath && options.timeoutSeconds) {
        folder = *options.vboxPath;
        timeout = *options.timeoutSeconds;
    } else {
        // The time-out alone has a safe built-in value; a folder must be named.
        const std::unique_ptr<AppConfig::AppConfig> settings =
            ReadSettings(options.vboxPath.has_value());
        if (!settings)
            return BadUsage;
        folder = options.vboxPath.value_or(settings->GetVboxPath());
        timeout = options.timeoutSeconds.value_or(settings->GetSnapsTimeout());
    }
    if (!HasVBoxManage(folder))
        return BadUsage;
    try {
        // On a thread of its own, as the window's worker runs it: its failure is one text.
        const Vm::MachineList machines =
            OffMainThread([&] { return ListMachines(folder, timeout); });
        for (const std::string& name : machines.names)
            std::printf("%s\n", name.c_str());
        // Standard output stays a list of names a take accepts; the note goes beside it.
        for (const std::string& identifier : machines.inaccessible)
            Complain("VirtualBox cannot read the settings of the machine " + identifier +
                     "; it is left out");
        // Still a list (an empty one) and a success; the reason goes beside it.
        if (const std::string reason = Vm::NoMachinesReason(machines); !reason.empty())
            Complain(reason);
        return AllTaken;
    } catch (const OperationFailure& failure) {
        ReportError(failure.errorId, failure.text);
        return OperationFailed;
    }
}

} // namespace Tarnwick::Cli
