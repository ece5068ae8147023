#include "app/AppState.h"
#include "support/Guarded.h"
#include "vm/ChildProcess.h"
#include "vm/VmControl.h"
#include "vm/VmWorkers.h"
#include "vm/WorkerOutcome.h"

#include <memory>
#include <new>

namespace Tarnwick::VmControl {

void TakeSnapshotWorker(TakeSnapshotParams params) {
    ActiveWorkerCount.fetch_add(1);
    const std::optional<std::string> failure = RunCatchingFailure([&] {
        std::int32_t exitCode = 0;
        std::string output;
        {
            // Created without throwing, so that a runner that cannot be had gets its own text.
            const std::unique_ptr<ChildProcess::ChildProcess> runner(
                new (std::nothrow)
                    ChildProcess::ChildProcess(params.CommandLine, params.TimeoutSeconds));
            if (!runner)
                Raise("Child process could not be initiated to take a snapshot.");
            if (!runner->ExecuteProc())
                Raise("Could not execute child process to take a snapshot.");
            exitCode = runner->GetProcExitCode();
            output = runner->GetOutput();
        }
        if (const std::optional<std::string> reason = JudgeSnapshotRun(exitCode, output))
            Raise(*reason);
        params.Result = Engine::Value::Bool(true);
    });
    if (failure) {
        ActiveWorkerCount.fetch_sub(1);
        CallBackWithFailure(params, *failure);
        return;
    }
    // Outside the failure handling: a callback that fails is never followed by a second one.
    const CountOutOnLeaving countOut;
    CallBackOnUiThread(params, {params.Result, Engine::Value::Int(0), Engine::Value::String("")});
}

} // namespace Tarnwick::VmControl
