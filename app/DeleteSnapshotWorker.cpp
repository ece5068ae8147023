/*
 * Runs the prepared delete command with its time-out in a worker and reports true once the command
 * has returned.
 */
#include "app/WorkerBody.h"
#include "app/Workers.h"
#include "vm/VBoxManageRuns.h"

namespace Tarnwick::App {

void DeleteSnapshotWorker(DeleteSnapshotParams params) {
    RunWorkerBody(
        params,
        [&] {
            Vm::RunDeleteSnapshot(params.CommandLine, params.TimeoutSeconds);
            params.Result = Engine::Value::Bool(true);
        },
        [&] { return SuccessArguments(params.Result); });
}

} // namespace Tarnwick::App
