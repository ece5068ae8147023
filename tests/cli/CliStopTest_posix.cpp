// SIGINT (Ctrl+C) and SIGTERM (systemd stopping the service) stop a series between snapshots: a
// take under way is finished and judged first, then the summary, then the signal's exit code.

#include "CliFixture.h"
#include "support/PosixHandles.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace Tarnwick::Testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// tarnwick-cli in a process group of its own, as a shell runs a foreground job: a terminal's
// Ctrl+C reaches the whole group.
class RunningCli {
public:
    RunningCli(const std::vector<std::string>& args, const std::string& folder)
        : outPath(folder + "/cli.out"), errPath(folder + "/cli.err") {
        std::vector<std::string> words{CliPath};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        SpawnFileActions actions;
        posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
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
        const auto deadline = Clock::now() + limit;
        while (!exitCode && Clock::now() < deadline) {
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

class CliStopTest : public CliTest {
protected:
    // Waits until the stand-in's log satisfies `condition`.
    bool
    WaitForTakes(const std::function<bool(const std::vector<Standin::Invocation>&)>& condition) {
        const auto deadline = Clock::now() + 20s;
        while (Clock::now() < deadline) {
            if (condition(Takes()))
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    TempFolder outputs;
};

TEST_F(CliStopTest, ASignalDuringTheCountdownStopsBeforeTheNextSnapshot) {
    const struct {
        int signal;
        int exitCode;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& c : cases) {
        standin.Reset();
        standin.CreateVm(Machine);
        RunningCli cli(Take({"--count", "3", "--interval", "4"}), outputs.Path());
        ASSERT_TRUE(
            WaitForTakes([](const auto& takes) { return takes.size() == 1 && takes[0].endMs; }));
        std::this_thread::sleep_for(500ms);
        cli.Signal(c.signal);
        EXPECT_EQ(cli.Wait(10s), c.exitCode) << cli.Err();
        EXPECT_NE(cli.Out().find("1 out of 3 snapshots were taken at intervals of 4 seconds."),
                  std::string::npos)
            << cli.Out();
        // Past the moment the next snapshot was due: none came.
        std::this_thread::sleep_for(4s);
        EXPECT_EQ(Takes().size(), 1u);
    }
}

TEST_F(CliStopTest, CtrlCDuringATakeLetsItFinishThenStops) {
    standin.Set("take.duration_ms", "3000");
    RunningCli cli(Take({"--count", "3", "--interval", "1"}), outputs.Path());
    ASSERT_TRUE(
        WaitForTakes([](const auto& takes) { return takes.size() == 1 && !takes[0].endMs; }));
    std::this_thread::sleep_for(500ms);
    cli.SignalGroup(SIGINT); // the whole job, VBoxManage's group aside
    EXPECT_EQ(cli.Wait(15s), 130) << cli.Err();
    const auto takes = Takes();
    ASSERT_EQ(takes.size(), 1u);
    ASSERT_TRUE(takes[0].endMs) << "the take ran to its end";
    EXPECT_EQ(takes[0].exitCode, 0);
    EXPECT_EQ(standin.Snapshots(Machine).size(), 1u);
    EXPECT_NE(cli.Out().find("1 out of 3 snapshots were taken at intervals of 1 seconds."),
              std::string::npos)
        << cli.Out();
}

} // namespace
} // namespace Tarnwick::Testing
