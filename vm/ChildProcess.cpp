#include "vm/ChildProcess.h"

#include "support/Guarded.h"
#include "vm/ChildProcessPlatform.h"
#include "vm/CommandLine.h"
#include "vm/FailureDetail.h"
#include "vm/LostStart.h"
#include "vm/ProgressLine.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>

namespace Tarnwick::Vm {
namespace {

std::int32_t ClampTimeout(std::int32_t timeoutSeconds) {
    const std::int64_t milliseconds = std::int64_t{timeoutSeconds} * 1000;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        milliseconds, ChildProcess::MinTimeoutMilliseconds, ChildProcess::MaxTimeoutMilliseconds));
}

std::string WithErrorCode(const std::string& text, Platform::SystemErrorCode code) {
    return text + std::to_string(code) + ".";
}

} // namespace

ChildProcess::ChildProcess(std::string command) : commandLine(std::move(command)) {}

ChildProcess::ChildProcess(std::string command, std::int32_t timeoutSeconds)
    : timeoutMilliseconds(ClampTimeout(timeoutSeconds)), commandLine(std::move(command)) {}

ChildProcess::~ChildProcess() {
    Close();
}

bool ChildProcess::ExecuteProc() {
    return Guarded(Operation::ExecuteProc, false, [&] {
        if (!Close())
            Raise("Child process could not be closed.");
        if (!CreateStdOutPipe())
            Raise("Could not create pipe to child stdout.");
        if (!CreateChildProc())
            Raise("Could not create the child process.");
        if (!ReadFromPipe())
            Raise("Could not read from child process stdout pipe.");
        return true;
    });
}

bool ChildProcess::CreateStdOutPipe() {
    return Guarded(Operation::CreateStdOutPipe, false, [&] {
        if (pipeCreated || run)
            Raise("Pipe cannot be created because one already exists.");
        if (processCreated)
            Raise("Pipe cannot be created because child process already exists.");
        Platform::SystemErrorCode error = 0;
        switch (Platform::CreateOutputPipe(run, error)) {
        case Platform::PipeOutcome::CreateFailed:
            Raise("Could not create pipe for child process stdout.");
        case Platform::PipeOutcome::ProtectFailed:
            Raise("Could not set pipe handle information for child process stdout.");
        case Platform::PipeOutcome::Created:
            break;
        }
        pipeCreated = true;
        return true;
    });
}

bool ChildProcess::CreateChildProc() {
    return Guarded(Operation::CreateChildProc, false, [&] {
        if (processCreated)
            Raise("Cannot create child process because it has already been created.");
        if (!pipeCreated || !run)
            Raise("Pipe must be created before the child process can be created.");
        // The text names the Windows call on every platform: it is the same failure. The
        // detail names the program and the system's words, so the user can fix the folder.
        if (const Platform::SystemErrorCode error = StartRetryingLostStarts(
                [&] { return Platform::StartChild(*run, commandLine); }, Platform::StartWasLost))
            Raise(WithDetail(WithErrorCode("Failed to create child process.\n\"CreateProcess\" did "
                                           "not succeed, last error code is : ",
                                           error),
                             "Program : " + CommandLine::ProgramPath(commandLine) +
                                 "\nSystem message : " + Platform::SystemErrorMessage(error)));
        Platform::OutputWatcher watch;
        if (progressObserver)
            watch = [this, reader = ProgressLineReader()](std::string_view piece) mutable {
                if (const std::optional<int> percent = reader.Feed(piece))
                    progressObserver(*percent);
            };
        switch (Platform::WaitWhileReading(*run, std::chrono::milliseconds(timeoutMilliseconds),
                                           MaxOutputBytes, watch)) {
        case Platform::WaitOutcome::Exited:
            break;
        case Platform::WaitOutcome::TimedOut:
            // A child that outlives the time-out is left running: a snapshot it is taking may
            // still appear, and the user must know that before taking it again.
            Raise(WithDetail("Error waiting for child process to finish.",
                             "The command did not finish within " +
                                 std::to_string(timeoutMilliseconds / 1000) +
                                 " seconds and may still be running."));
        case Platform::WaitOutcome::Failed:
            Raise("Error waiting for child process to finish.");
        }
        if (!Platform::FetchExitCode(*run, exitCode))
            Raise("Failed to get process exit code, \"GetExitCodeProcess\" returned error.");
        processCreated = true;
        return true;
    });
}

bool ChildProcess::ReadFromPipe() {
    return Guarded(Operation::ReadFromPipe, false, [&] {
        if (!processCreated)
            Raise("Child process must be created before pipe can be read.");
        if (!pipeCreated || !run)
            Raise("Pipe must be created before pipe can be read.");
        if (pipeRead)
            Raise("The pipe has already been read, it can't be read again.");
        output.clear();
        Platform::SystemErrorCode error = 0;
        switch (Platform::CollectOutput(*run, output, error)) {
        case Platform::CollectOutcome::TooLong:
            Raise("The stdout pipe of the child process was too long to read from.");
        case Platform::CollectOutcome::ReadFailed:
            Raise(WithErrorCode("Failed to read from child process stdout pipe.\n\"PeekNamedPipe\" "
                                "did not succeed, last error code is : ",
                                error));
        case Platform::CollectOutcome::Collected:
            break;
        }
        pipeRead = true;
        return true;
    });
}

std::int32_t ChildProcess::GetProcExitCode() const {
    return Guarded(Operation::GetProcExitCode, std::int32_t{0}, [&] {
        if (!processCreated)
            Raise("Cannot get child exit code because child process has not been "
                  "created.");
        return static_cast<std::int32_t>(exitCode);
    });
}

std::string ChildProcess::GetOutput() {
    return Guarded(Operation::GetOutput, std::string(), [&] {
        if (!pipeRead)
            Raise("Cannot get output because pipe has not been read.");
        return output;
    });
}

bool ChildProcess::Close() {
    return Guarded(Operation::CloseChildProcess, false, [&] {
        run.reset();
        processCreated = false;
        pipeCreated = false;
        pipeRead = false;
        exitCode = ~std::uint32_t{0};
        output.clear();
        return true;
    });
}

std::int64_t ChildProcess::ChildProcessId() const {
    return run ? Platform::ChildId(*run) : 0;
}

} // namespace Tarnwick::Vm
