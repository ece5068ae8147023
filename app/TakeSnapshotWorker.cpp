#include "app/WorkerBody.h"
#include "app/Workers.h"
#include "support/Guarded.h"
#include "vm/VmControl.h"

namespace Tarnwick::App {

void TakeSnapshotWorker(TakeSnapshotParams params) {
    RunWorkerBody(
        params,
        [&] {
            const CommandRun run =
                RunCommand(params.CommandLine, params.TimeoutSeconds,
                           "Child process could not be initiated to take a snapshot.",
                           "Could not execute child process to take a snapshot.");
            if (const std::optional<std::string> reason =
                    Vm::JudgeSnapshotRun(run.exitCode, run.output))
                Raise(*reason);
            params.Result = Engine::Value::Bool(true);
        },
        [&] {
            return std::vector<Engine::Value>{params.Result, Engine::Value::Int(0),
                                              Engine::Value::String("")};
        });
}

} // namespace Tarnwick::App
