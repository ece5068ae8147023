// SIGINT (Ctrl+C), SIGTERM (systemd stopping the service) and SIGHUP (a closed terminal or ssh
// session) stop a series between snapshots: a take under way is finished and judged first, then
// the summary, then the signal's exit code. A reader of the output that goes away (SIGPIPE)
// stops nothing.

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
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 143}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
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

TEST_F(CliStopTest, ASignalDuringTheWaitForABusyMachineStopsAtOnce) {
    standin.Set("take.locked", "1");
    // The last snapshot: the wait of 5 s has no next snapshot to respect.
    RunningCli cli(Take({"--count", "1"}), outputs.Path());
    ASSERT_TRUE(
        WaitForTakes([](const auto& takes) { return takes.size() == 1 && takes[0].endMs; }));
    std::this_thread::sleep_for(500ms);
    cli.Signal(SIGTERM);
    EXPECT_EQ(cli.Wait(3s), 143) << cli.Err();
    EXPECT_NE(cli.Out().find("Machine busy, trying again in 5 s (1 of 3)"), std::string::npos)
        << cli.Out();
    EXPECT_NE(cli.Out().find("0 out of 1 snapshots were taken"), std::string::npos) << cli.Out();
    std::this_thread::sleep_for(5s);
    EXPECT_EQ(Takes().size(), 1u);
}

TEST_F(CliStopTest, ASignalDuringATakeLetsItFinishThenStops) {
    const struct {
        const char* what;
        int signal;
        bool toTheJob;
        int exitCode;
    } cases[] = {{"Ctrl+C", SIGINT, true, 130}, {"a closed session", SIGHUP, false, 143}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standin.Reset();
        standin.CreateVm(Machine);
        standin.Set("take.duration_ms", "3000");
        RunningCli cli(Take({"--count", "3", "--interval", "1"}), outputs.Path());
        ASSERT_TRUE(
            WaitForTakes([](const auto& takes) { return takes.size() == 1 && !takes[0].endMs; }));
        std::this_thread::sleep_for(500ms);
        if (c.toTheJob)
            cli.SignalGroup(c.signal); // the whole job, VBoxManage's group aside
        else
            cli.Signal(c.signal);
        EXPECT_EQ(cli.Wait(15s), c.exitCode) << cli.Err();
        const auto takes = Takes();
        ASSERT_EQ(takes.size(), 1u);
        ASSERT_TRUE(takes[0].endMs) << "the take ran to its end";
        EXPECT_EQ(takes[0].exitCode, 0);
        EXPECT_EQ(standin.Snapshots(Machine).size(), 1u);
        // The snapshot VirtualBox finished is reported.
        EXPECT_NE(cli.Out().find("Snapshot_1"), std::string::npos) << cli.Out();
        EXPECT_NE(cli.Out().find("1 out of 3 snapshots were taken at intervals of 1 seconds."),
                  std::string::npos)
            << cli.Out();
    }
}

TEST_F(CliStopTest, AReaderThatGoesAwayStopsNothing) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
    RunningCli cli(Take({"--count", "3", "--interval", "1"}), outputs.Path(), writeEnd.Get());
    writeEnd.Reset();
    readEnd.Reset(); // as `| head -c1` once it has its byte: every later write fails
    EXPECT_EQ(cli.Wait(30s), 0) << cli.Err();
    EXPECT_EQ(Takes().size(), 3u);
    EXPECT_EQ(standin.Snapshots(Machine).size(), 3u);
}

} // namespace
} // namespace Tarnwick::Testing
