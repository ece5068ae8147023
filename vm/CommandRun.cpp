#include "vm/CommandRun.h"

#include "support/Guarded.h"
#include "vm/ChildProcess.h"

#include <memory>
#include <new>
#include <utility>

namespace Tarnwick::Vm {

CommandRun RunCommand(const std::string& commandLine, std::optional<std::int32_t> timeoutSeconds,
                      const char* notInitiated, const char* notExecuted,
                      ChildProcess::ProgressObserver observer) {
    // Created without throwing, so that a runner that cannot be had gets its own text.
    const std::unique_ptr<ChildProcess> runner(
        timeoutSeconds ? new (std::nothrow) ChildProcess(commandLine, *timeoutSeconds)
                       : new (std::nothrow) ChildProcess(commandLine));
    if (!runner)
        Raise(notInitiated);
    runner->ObserveProgress(std::move(observer));
    if (!runner->ExecuteProc())
        Raise(notExecuted);
    CommandRun run;
    run.exitCode = runner->GetProcExitCode();
    run.output = runner->GetOutput();
    return run;
}

} // namespace Tarnwick::Vm
