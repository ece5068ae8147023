#include "app/WindowSeries.h"
#include "app/WorkerBody.h"
#include "app/Workers.h"
#include "vm/SeriesSnapshots.h"
#include "vm/SnapshotDepthLimit.h"
#include "vm/VBoxManageRuns.h"

#include <ctime>
#include <optional>

namespace Tarnwick::App {

void ReadSnapshotDepthWorker(ReadSnapshotDepthParams params) {
    std::int32_t depth = 0;
    std::int64_t needed = 0;
    bool wouldPassLimit = false;
    std::int32_t firstNumber = 1;
    RunWorkerBody(
        params,
        [&] {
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
            if (!wouldPassLimit)
                BeginWindowSeries(
                    {std::time(nullptr), firstNumber, params.NumSnaps, params.IntervalSeconds});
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
