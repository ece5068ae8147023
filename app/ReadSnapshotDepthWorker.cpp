#include "app/WindowSeries.h"
#include "app/WorkerBody.h"
#include "app/Workers.h"
#include "support/Guarded.h"
#include "vm/SeriesSnapshots.h"
#include "vm/SnapshotDepthLimit.h"
#include "vm/VBoxManageRuns.h"

#include <ctime>
#include <optional>

namespace Tarnwick::App {
namespace {

// The machine's lock for the series, taken at once or not at all: the window does not wait
// silently for another run. A machine the last list did not name needs none (its series fails).
std::optional<Schedule::MachineLock> LockMachine(const std::string& vmName) {
    const std::optional<std::string> uuid = ListedMachineUuid(vmName);
    if (!uuid)
        return std::nullopt;
    Schedule::MachineLockResult result = Schedule::AcquireMachineLock(
        *uuid, "the Tarnwick window's series", std::chrono::seconds(0));
    if (auto* lock = std::get_if<Schedule::MachineLock>(&result))
        return std::move(*lock);
    if (const auto* held = std::get_if<Schedule::MachineLockHeld>(&result))
        Raise("Another Tarnwick run is taking snapshots of \"" + vmName + "\".\n\nIt is " +
              held->holder + ". The series did not start; start it again once that run has ended.");
    Raise("The machine \"" + vmName + "\" could not be locked for the series.\n\n" +
          std::get<Schedule::MachineLockFailed>(result).reason);
}

} // namespace

void ReadSnapshotDepthWorker(ReadSnapshotDepthParams params) {
    std::int32_t depth = 0;
    std::int64_t needed = 0;
    bool wouldPassLimit = false;
    std::int32_t firstNumber = 1;
    RunWorkerBody(
        params,
        [&] {
            // A series before this one has ended (the page said so, or it never could).
            ReleaseSeriesMachineLock();
            std::optional<Schedule::MachineLock> machineLock = LockMachine(params.VmName);
            const Vm::SnapshotTree tree = Vm::RunListSnapshots(
                params.CommandLine, params.InfoCommandLine, params.TimeoutSeconds);
            depth = tree.CurrentDepth();
            if (params.ContinueNumbering)
                firstNumber = Vm::NextFreeSnapshotNumber(tree, params.SnapsPrefix);
            const std::optional<std::int32_t> keepNewest =
                params.KeepNewest > 0 ? std::optional(params.KeepNewest) : std::nullopt;
            needed = Vm::PeakSeriesDepth(depth, params.NumSnaps, keepNewest) - depth;
            wouldPassLimit = Vm::SeriesWouldPassDepthLimit(depth, params.NumSnaps, keepNewest);
            // A series that may start begins here: its snapshots describe themselves by it.
            if (!wouldPassLimit) {
                BeginWindowSeries(
                    {std::time(nullptr), firstNumber, params.NumSnaps, params.IntervalSeconds});
                if (machineLock)
                    HoldSeriesMachineLock(std::move(*machineLock));
            }
            params.Result = Engine::Value::Bool(true);
        },
        [&] {
            return SuccessArguments(params.Result,
                                    {Engine::Value::Int(depth),
                                     Engine::Value::Int(Vm::SnapshotsLeftBeforeDepthLimit(depth)),
                                     Engine::Value::Int(static_cast<std::int32_t>(needed)),
                                     Engine::Value::Bool(wouldPassLimit),
                                     Engine::Value::Int(firstNumber)});
        });
}

} // namespace Tarnwick::App
