#include "common/Programs.h"
#include "common/TempFolder.h"
#include "support/PosixHandles.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

extern char** environ;

namespace Tarnwick::Testing {

Finished RunToEnd(const std::vector<std::string>& argv) {
    TempFolder folder;
    const std::string outputPath = folder / "output";
    SpawnFileActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), 1, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(actions.Get(), 1, 2);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], actions.Get(), nullptr, args.data(), environ);
    if (spawned != 0)
        return {-1000 - spawned, ""};
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), ReadFileBytes(outputPath)};
}

struct RunningProgram::State {
    pid_t pid = -1;
    UniqueFd output;
    bool ended = false;
    int status = 0;
};

RunningProgram::RunningProgram(const std::vector<std::string>& argv)
    : state(std::make_unique<State>()) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    UniqueFd read(ends[0]), write(ends[1]);
    SpawnFileActions actions;
    ::posix_spawn_file_actions_adddup2(actions.Get(), write.Get(), STDOUT_FILENO);
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (auto& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);
    if (::posix_spawn(&state->pid, args[0], actions.Get(), nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot start " + argv.at(0));
    state->output = std::move(read);
}

RunningProgram::~RunningProgram() {
    if (Running())
        KillAndWait();
}

std::optional<std::string> RunningProgram::ReadThrough(char end, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string text;
    while (text.empty() || text.back() != end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{state->output.Get(), POLLIN, 0};
        char byte = 0;
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1 ||
            ::read(state->output.Get(), &byte, 1) != 1)
            return std::nullopt;
        text.push_back(byte);
    }
    return text;
}

bool RunningProgram::Running() {
    if (!state->ended && ::waitpid(state->pid, &state->status, WNOHANG) == state->pid)
        state->ended = true;
    return !state->ended;
}

bool RunningProgram::KillAndWait() {
    if (!Running())
        return false;
    ::kill(state->pid, SIGKILL);
    while (::waitpid(state->pid, &state->status, 0) < 0 && errno == EINTR) {
    }
    state->ended = true;
    return WIFSIGNALED(state->status) && WTERMSIG(state->status) == SIGKILL;
}

long long CurrentProcessId() {
    return ::getpid();
}

bool ProcessExists(long long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

bool KillProcess(long long pid) {
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

} // namespace Tarnwick::Testing
