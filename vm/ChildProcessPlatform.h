#pragma once

// The seam between the portable runner (ChildProcess.cpp: order checks, texts, IDs) and the
// system calls of one platform (ChildProcess_posix.cpp, later ChildProcess_win32.cpp). The
// platform raises nothing; it answers with outcomes and system error codes, and the portable
// class turns them into its texts.

#include "vm/ChildProcess.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Tarnwick::Vm::Platform {

using RunHandle = std::unique_ptr<Run, RunCloser>;
using SystemErrorCode = std::uint32_t;

enum class PipeOutcome { Created, CreateFailed, ProtectFailed };
// Creates the output pipe; only the child's end is ever handed to a child.
PipeOutcome CreateOutputPipe(RunHandle& run, SystemErrorCode& error);

// Starts the command line with the pipe as standard output and standard error and the
// program's own standard input. 0 on success, else the system's error code.
SystemErrorCode StartChild(Run& run, const std::string& commandLine);

// Whether a start failed so before the program ran any of its code; such a start may be tried
// again with the same run.
bool StartWasLost(SystemErrorCode code);

// The system's own words for an error code (strerror, FormatMessage).
std::string SystemErrorMessage(SystemErrorCode code);

enum class WaitOutcome { Exited, TimedOut, Failed };
// Waits until the child has ended or the time-out has passed, reading the pipe meanwhile so
// that the child never blocks on a full pipe. At most `keepBytes` bytes are kept; more marks
// the output as too long and is drained and discarded. `watch` (when set) is given every piece
// read, as it is read, on the waiting thread.
using OutputWatcher = std::function<void(std::string_view)>;
WaitOutcome WaitWhileReading(Run& run, std::chrono::milliseconds timeout, std::size_t keepBytes,
                             const OutputWatcher& watch);

// The ended child's exit code; false when it cannot be had.
bool FetchExitCode(Run& run, std::uint32_t& exitCode);

enum class CollectOutcome { Collected, TooLong, ReadFailed };
// Hands over what was read while waiting.
CollectOutcome CollectOutput(Run& run, std::string& output, SystemErrorCode& error);

std::int64_t ChildId(const Run& run);

} // namespace Tarnwick::Vm::Platform
