// The runner's system calls on POSIX: a pipe (close-on-exec everywhere, so concurrent spawns on
// other threads never inherit it), posix_spawn with the command line split back into argv (no
// shell), and a wait that keeps reading the pipe. The child's exit is watched through a pidfd
// when the kernel has one, otherwise in short slices.

#include "support/PosixHandles.h"
#include "vm/ChildProcessPlatform.h"
#include "vm/CommandLine.h"
#include "vm/KeptOutput.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace Tarnwick::Vm::Platform {
namespace {

// Without a pidfd, how often the wait looks whether the child has ended.
constexpr int ExitCheckSliceMilliseconds = 5;
constexpr std::size_t ReadChunkBytes = std::size_t{64} * 1024;
// Reads per wake-up, so a fast writer cannot keep the wait from checking the clock and the
// child; after the child has ended, the cap on draining what is left (a grandchild may go on
// writing into the inherited pipe).
constexpr int ChunksPerWakeUp = 16;
constexpr int ChunksAfterExit = 64;

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

// Keeps a pipe end off the standard descriptors, which the child's dup2 targets.
bool MoveAboveStandardFds(UniqueFd& fd) {
    if (fd.Get() > STDERR_FILENO)
        return true;
    const int moved = ::fcntl(fd.Get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0)
        return false;
    fd = UniqueFd(moved);
    return true;
}

} // namespace

struct Run {
    UniqueFd readEnd;
    UniqueFd writeEnd;
    UniqueFd pidFd;
    pid_t pid = 0;
    bool reaped = false;
    int waitStatus = 0;
    bool pipeAtEnd = false;
    int readError = 0;
    KeptOutput output;
};

namespace {

// Reads what the pipe holds now, without blocking, up to `maxChunks` reads.
void ReadAvailable(Run& run, std::size_t keepBytes, int maxChunks, const OutputWatcher& watch) {
    char buffer[ReadChunkBytes];
    for (int chunk = 0; chunk < maxChunks && !run.pipeAtEnd;) {
        const ssize_t count = ::read(run.readEnd.Get(), buffer, sizeof buffer);
        if (count > 0) {
            run.output.Append(buffer, static_cast<std::size_t>(count), keepBytes);
            if (watch)
                watch(std::string_view(buffer, static_cast<std::size_t>(count)));
            ++chunk;
        } else if (count == 0) {
            run.pipeAtEnd = true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        } else if (errno != EINTR) {
            run.readError = errno;
            run.pipeAtEnd = true;
        }
    }
}

enum class ReapOutcome { Reaped, Running, Failed };

ReapOutcome TryReap(Run& run) {
    if (run.reaped)
        return ReapOutcome::Reaped;
    for (;;) {
        const pid_t result = ::waitpid(run.pid, &run.waitStatus, WNOHANG);
        if (result == run.pid) {
            run.reaped = true;
            return ReapOutcome::Reaped;
        }
        if (result == 0)
            return ReapOutcome::Running;
        if (errno != EINTR)
            return ReapOutcome::Failed;
    }
}

using Clock = std::chrono::steady_clock;

// Waits for the child to end, reading the pipe meanwhile; without a deadline it waits for good.
WaitOutcome WaitUntil(Run& run, std::optional<Clock::time_point> deadline, std::size_t keepBytes,
                      const OutputWatcher& watch) {
    for (;;) {
        switch (TryReap(run)) {
        case ReapOutcome::Reaped:
            // Everything the child wrote is in the pipe now; take it without waiting for the end
            // of the pipe, which a grandchild may hold open.
            ReadAvailable(run, keepBytes, ChunksAfterExit, watch);
            return WaitOutcome::Exited;
        case ReapOutcome::Failed:
            return WaitOutcome::Failed;
        case ReapOutcome::Running:
            break;
        }
        int timeoutMs = -1;
        if (deadline) {
            const auto now = Clock::now();
            if (now >= *deadline)
                return WaitOutcome::TimedOut;
            timeoutMs = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count());
        }
        if (!run.pidFd.Valid() && (timeoutMs < 0 || timeoutMs > ExitCheckSliceMilliseconds))
            timeoutMs = ExitCheckSliceMilliseconds;
        pollfd fds[2];
        nfds_t count = 0;
        const bool watchPipe = !run.pipeAtEnd;
        if (watchPipe)
            fds[count++] = {run.readEnd.Get(), POLLIN, 0};
        if (run.pidFd.Valid())
            fds[count++] = {run.pidFd.Get(), POLLIN, 0};
        if (::poll(fds, count, timeoutMs) < 0 && errno != EINTR)
            return WaitOutcome::Failed;
        if (watchPipe && fds[0].revents != 0)
            ReadAvailable(run, keepBytes, ChunksPerWakeUp, watch);
    }
}

} // namespace

void RunCloser::operator()(Run* run) const noexcept {
    std::unique_ptr<Run> owned(run);
    owned->writeEnd.Reset();
    if (owned->pid <= 0 || TryReap(*owned) != ReapOutcome::Running)
        return;
    // A child left running after a time-out may be in the middle of its work (a snapshot):
    // closing the pipe on it would end it with SIGPIPE at its next write. Keep draining the pipe
    // and reap it when it ends.
    try {
        std::thread([orphan = std::move(owned)] {
            WaitUntil(*orphan, std::nullopt, 0, {});
        }).detach();
    } catch (...) {
        // No thread to spare: the pipe is closed and the child is left to the system.
    }
}

PipeOutcome CreateOutputPipe(RunHandle& run, SystemErrorCode& error) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = static_cast<SystemErrorCode>(errno);
        return PipeOutcome::CreateFailed;
    }
    run.reset(new Run);
    run->readEnd = UniqueFd(ends[0]);
    run->writeEnd = UniqueFd(ends[1]);
    // The parent's end never blocks; the child's end stays blocking, as a child expects.
    const int flags = ::fcntl(run->readEnd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(run->readEnd.Get(), F_SETFL, flags | O_NONBLOCK) != 0 ||
        !MoveAboveStandardFds(run->readEnd) || !MoveAboveStandardFds(run->writeEnd)) {
        error = static_cast<SystemErrorCode>(errno);
        return PipeOutcome::ProtectFailed;
    }
    return PipeOutcome::Created;
}

SystemErrorCode StartChild(Run& run, const std::string& commandLine) {
    const std::vector<std::string> arguments = CommandLine::SplitArguments(commandLine);
    if (arguments.empty())
        return ENOENT;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnFileActions actions;
    ::posix_spawn_file_actions_adddup2(actions.Get(), run.writeEnd.Get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.Get(), run.writeEnd.Get(), STDERR_FILENO);
    // The child starts with no blocked signals and the default SIGPIPE action, whatever the
    // calling thread or the UI toolkit has set.
    SpawnAttributes attributes;
    sigset_t none, pipeSignal;
    ::sigemptyset(&none);
    ::sigemptyset(&pipeSignal);
    ::sigaddset(&pipeSignal, SIGPIPE);
    ::posix_spawnattr_setsigmask(attributes.Get(), &none);
    ::posix_spawnattr_setsigdefault(attributes.Get(), &pipeSignal);
    // A snapshot that has started must run to its end (a VBoxManage killed part-way can leave
    // the machine paused): Ctrl+C in a terminal signals the whole foreground process group, so
    // the child gets a group of its own, and no terminal to read from.
    ::posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawnattr_setpgroup(attributes.Get(), 0);
    ::posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                     POSIX_SPAWN_SETPGROUP);

    // No search along PATH: the command names its program by path.
    pid_t pid = 0;
    const int result =
        ::posix_spawn(&pid, argv[0], actions.Get(), attributes.Get(), argv.data(), environ);
    if (result != 0)
        return static_cast<SystemErrorCode>(result);
    run.pid = pid;
    // Only the child may hold the writing end, so the pipe ends when the child's side closes.
    run.writeEnd.Reset();
    run.pidFd = UniqueFd(OpenPidFd(pid));
    return 0;
}

// posix_spawn answers only once the program has been executed or has failed to be.
bool StartWasLost(SystemErrorCode) {
    return false;
}

std::string SystemErrorMessage(SystemErrorCode code) {
    // strerror's text, without its shared buffer: workers may ask at the same time.
    return std::generic_category().message(static_cast<int>(code));
}

WaitOutcome WaitWhileReading(Run& run, std::chrono::milliseconds timeout, std::size_t keepBytes,
                             const OutputWatcher& watch) {
    return WaitUntil(run, Clock::now() + timeout, keepBytes, watch);
}

bool FetchExitCode(Run& run, std::uint32_t& exitCode) {
    if (!run.reaped)
        return false;
    if (WIFEXITED(run.waitStatus)) {
        exitCode = static_cast<std::uint32_t>(WEXITSTATUS(run.waitStatus));
        return true;
    }
    if (WIFSIGNALED(run.waitStatus)) {
        // The shells' convention, so a child ended by a signal never reads as success.
        exitCode = 128u + static_cast<std::uint32_t>(WTERMSIG(run.waitStatus));
        return true;
    }
    return false;
}

CollectOutcome CollectOutput(Run& run, std::string& output, SystemErrorCode& error) {
    if (run.output.TooLong())
        return CollectOutcome::TooLong;
    if (run.readError != 0) {
        error = static_cast<SystemErrorCode>(run.readError);
        return CollectOutcome::ReadFailed;
    }
    output = run.output.Take();
    return CollectOutcome::Collected;
}

std::int64_t ChildId(const Run& run) {
    return run.pid;
}

} // namespace Tarnwick::Vm::Platform
