#include "common/StandinProcess.h"
#include "support/PosixHandles.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Tarnwick::Testing {
const int KilledExitCode = -SIGKILL;
} // namespace Tarnwick::Testing

namespace Tarnwick::Testing::StandinProcess {

const char* const ExecutableName = "VBoxManage";

namespace {

std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// Close-on-exec, so that a child started by another thread meanwhile never holds an end open.
Pipe MakePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw SystemError("pipe2");
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            SpawnFileActions& actions) {
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    ::posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, program.c_str(), actions.Get(), nullptr, argv.data(), environ);
    if (error != 0) {
        errno = error;
        throw SystemError("posix_spawn " + program);
    }
    return pid;
}

int WaitFor(pid_t pid, int options, bool& ended) {
    int status = 0;
    pid_t waited = 0;
    do {
        waited = ::waitpid(pid, &status, options);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0)
        throw SystemError("waitpid");
    ended = waited == pid;
    if (!ended)
        return 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Reads every open descriptor until all are at their end.
void ReadAll(std::array<UniqueFd*, 2> sources, std::array<std::string*, 2> sinks) {
    char buffer[65536];
    for (;;) {
        std::array<pollfd, 2> polls{};
        nfds_t count = 0;
        std::array<size_t, 2> which{};
        for (size_t i = 0; i < sources.size(); ++i) {
            if (sources[i] != nullptr && sources[i]->Get() >= 0) {
                polls[count] = {sources[i]->Get(), POLLIN, 0};
                which[count++] = i;
            }
        }
        if (count == 0)
            return;
        if (::poll(polls.data(), count, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw SystemError("poll");
        }
        for (nfds_t p = 0; p < count; ++p) {
            if (polls[p].revents == 0)
                continue;
            const size_t i = which[p];
            const ssize_t got = ::read(sources[i]->Get(), buffer, sizeof buffer);
            if (got > 0)
                sinks[i]->append(buffer, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR)
                sources[i]->Reset();
        }
    }
}

} // namespace

void CopyExecutable(const std::string& from, const std::string& to) {
    const UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0)
        throw SystemError("open " + from);
    // Written with close-on-exec: a child started meanwhile must not keep the file open for
    // writing, or executing it would fail with "text file busy".
    const UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
    if (out.Get() < 0)
        throw SystemError("create " + to);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw SystemError("read " + from);
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.Get(), buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno != EINTR)
                throw SystemError("write " + to);
            done += put > 0 ? put : 0;
        }
    }
}

ProcessResult Run(const std::string& program, const std::vector<std::string>& args, bool merged) {
    Pipe out = MakePipe();
    Pipe err = merged ? Pipe() : MakePipe();
    SpawnFileActions actions;
    ::posix_spawn_file_actions_adddup2(actions.Get(), out.write.Get(), 1);
    ::posix_spawn_file_actions_adddup2(actions.Get(), merged ? out.write.Get() : err.write.Get(),
                                       2);
    const pid_t pid = Spawn(program, args, actions);
    out.write.Reset();
    err.write.Reset();
    ProcessResult result;
    ReadAll({&out.read, merged ? nullptr : &err.read}, {&result.out, &result.err});
    bool ended = false;
    result.exitCode = WaitFor(pid, 0, ended);
    return result;
}

long long Start(const std::string& program, const std::vector<std::string>& args,
                const std::string& outPath, const std::string& errPath) {
    SpawnFileActions actions;
    ::posix_spawn_file_actions_addopen(actions.Get(), 1, outPath.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_addopen(actions.Get(), 2, errPath.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return Spawn(program, args, actions);
}

std::optional<int> Poll(long long pid) {
    bool ended = false;
    const int code = WaitFor(static_cast<pid_t>(pid), WNOHANG, ended);
    return ended ? std::optional<int>(code) : std::nullopt;
}

int KillAndWait(long long pid) {
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    bool ended = false;
    return WaitFor(static_cast<pid_t>(pid), 0, ended);
}

void KillIfRunning(long long pid, const std::string& program) {
    // A process id may have been reused: kill only a process that still runs this program.
    std::string target(4096, '\0');
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length <= 0)
        return;
    target.resize(static_cast<size_t>(length));
    char resolved[PATH_MAX];
    if (::realpath(program.c_str(), resolved) != nullptr && target == resolved)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

} // namespace Tarnwick::Testing::StandinProcess
