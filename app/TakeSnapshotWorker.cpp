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
            const std::string output =
                Vm::RunTakeSnapshot(params.CommandLine, params.TimeoutSeconds);
            uuid = params.NeedsUuid
                       ? Vm::TakenSnapshotUuid(output, params.SnapshotName, params.ListCommandLine,
                                               params.TimeoutSeconds)
                       : Vm::ParseTakenSnapshotUuid(output).value_or("");
            params.Result = Engine::Value::Bool(true);
        },
        [&] {
            return std::vector<Engine::Value>{params.Result, Engine::Value::Int(0),
                                              Engine::Value::String(""),
                                              Engine::Value::String(uuid)};
        });
}

} // namespace Tarnwick::App
