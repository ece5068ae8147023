#include "app/TakeProgress.h"
#include "app/WorkerBody.h"
#include "app/Workers.h"
#include "vm/VBoxManageRuns.h"
#include "vm/VmControl.h"

namespace Tarnwick::App {

void TakeSnapshotWorker(TakeSnapshotParams params) {
    std::string uuid;
    RunWorkerBody(
        params,
        [&] {
            // The script may hand a function as the first parameter to be shown the progress.
            TakeProgress progress(params.Param1.AsFunction());
            const std::string output =
                Vm::RunTakeSnapshot(params.CommandLine, params.TimeoutSeconds,
                                    [&progress](int percent) { progress.Offer(percent); });
            progress.Stop();
            uuid = params.NeedsUuid
                       ? Vm::TakenSnapshotUuid(output, params.SnapshotName, params.ListCommandLine,
                                               params.TimeoutSeconds)
                       : Vm::ParseTakenSnapshotUuid(output).value_or("");
            params.Result = Engine::Value::Bool(true);
        },
        [&] { return SuccessArguments(params.Result, {Engine::Value::String(uuid)}); });
}

} // namespace Tarnwick::App
