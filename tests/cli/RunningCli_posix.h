#pragma once

// tarnwick-cli started as a shell starts a foreground job, for the tests that signal it or give
// it a terminal.

#include "CliFixture.h"
#include "support/PosixHandles.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace Tarnwick::Testing {

// tarnwick-cli in a process group of its own, as a shell runs a foreground job: a terminal's
// Ctrl+C reaches the whole group.
class RunningCli {
public:
    // `outputFd`: standard output, when not the file Out() reads.
    RunningCli(const std::vector<std::string>& args, const std::string& folder, int outputFd = -1)
        : outPath(folder + "/cli.out"), errPath(folder + "/cli.err") {
        std::vector<std::string> words{CliPath};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        SpawnFileActions actions;
        posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
        if (outputFd >= 0)
            posix_spawn_file_actions_adddup2(actions.Get(), outputFd, 1);
        else
            posix_spawn_file_actions_addopen(actions.Get(), 1, outPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(actions.Get(), 2, errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        SpawnAttributes attributes;
        posix_spawnattr_setpgroup(attributes.Get(), 0);
        posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETPGROUP);
        if (posix_spawn(&pid, CliPath.c_str(), actions.Get(), attributes.Get(), argv.data(),
                        environ) != 0)
            pid = -1;
    }
    ~RunningCli() {
        if (pid > 0 && !exitCode) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    RunningCli(const RunningCli&) = delete;
    RunningCli& operator=(const RunningCli&) = delete;

    // As a terminal's Ctrl+C: to every process of the job.
    void SignalGroup(int signal) const { ::kill(-pid, signal); }
    void Signal(int signal) const { ::kill(pid, signal); }

    // The exit code once it has ended (the negated signal when one ended it); nothing after
    // `limit`.
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!exitCode && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            else
                std::this_thread::sleep_for(20ms);
        }
        return exitCode;
    }
    std::string Out() const { return ReadFileBytes(outPath); }
    std::string Err() const { return ReadFileBytes(errPath); }

private:
    pid_t pid = -1;
    std::optional<int> exitCode;
    std::string outPath;
    std::string errPath;
};

} // namespace Tarnwick::Testing
