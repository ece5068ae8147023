#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tarnwick::Vm {

namespace Platform {
struct Run;
struct RunCloser {
    void operator()(Run* run) const noexcept;
};
} // namespace Platform

// Runs one command line as a child process with no window and no shell, waits for it within a
// time-out and collects what it wrote to standard output and standard error (one pipe) and its
// exit code. Strictly sequential: ExecuteProc, then GetProcExitCode and GetOutput. One object
// belongs to one thread. Every operation is guarded: on the UI thread a failure is reported
// under the operation's ID, elsewhere the error text travels on to the caller.
class ChildProcess {
public:
    static constexpr std::int32_t DefaultTimeoutMilliseconds = 15000;
    static constexpr std::int32_t MinTimeoutMilliseconds = 10000;
    static constexpr std::int32_t MaxTimeoutMilliseconds = 600000;
    // Output beyond this many bytes is refused.
    static constexpr std::size_t MaxOutputBytes = std::size_t{1000} * 1024;

    explicit ChildProcess(std::string commandLine);
    // The time-out in seconds is limited to 10 to 600.
    ChildProcess(std::string commandLine, std::int32_t timeoutSeconds);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Close, CreateStdOutPipe, CreateChildProc, ReadFromPipe. May be called again.
    bool ExecuteProc();
    // The exit code of a child that ended within the time-out (a child ended by signal N gives
    // 128 + N); failure value 0.
    std::int32_t GetProcExitCode() const;
    // What the child wrote, byte for byte; failure value empty.
    std::string GetOutput();
    // Releases the pipe and the child's handles and resets the object. A child that is still
    // running (after a time-out) keeps running: its output is drained and it is reaped in the
    // background, so it never blocks on a full pipe and never lingers as a zombie.
    bool Close();

    // Called on the running thread, while the child runs, with each new percentage of
    // VBoxManage's progress line (in order, each differing from the one before). It must return
    // quickly and raise nothing: the pipe is not read meanwhile. Not called after ExecuteProc.
    using ProgressObserver = std::function<void(int percent)>;
    void ObserveProgress(ProgressObserver observer) { progressObserver = std::move(observer); }

    std::int32_t TimeoutMilliseconds() const { return timeoutMilliseconds; }
    // The process ID of the child this object holds (0 when none), for diagnostics and tests.
    std::int64_t ChildProcessId() const;

private:
    // The three steps of ExecuteProc, in this order; each refuses to run out of order.
    bool CreateStdOutPipe();
    bool CreateChildProc(); // starts the child and waits for it, reading its output meanwhile
    bool ReadFromPipe();

    bool processCreated = false;
    bool pipeCreated = false;
    bool pipeRead = false;
    std::int32_t timeoutMilliseconds = DefaultTimeoutMilliseconds;
    std::uint32_t exitCode = ~std::uint32_t{0};
    // The platform's pipe ends and child handles.
    std::unique_ptr<Platform::Run, Platform::RunCloser> run;
    std::string commandLine;
    std::string output;
    ProgressObserver progressObserver;
};

} // namespace Tarnwick::Vm
