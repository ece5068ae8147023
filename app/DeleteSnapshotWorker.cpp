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
        [&] {
            return std::vector<Engine::Value>{params.Result, Engine::Value::Int(0),
                                              Engine::Value::String("")};
        });
}

} // namespace Tarnwick::App
