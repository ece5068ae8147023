// SIGINT (Ctrl+C), SIGTERM (systemd stopping the service) and SIGHUP (a closed terminal or ssh
// session) stop a series between snapshots: a take under way is finished and judged first, then
// the summary, then the signal's exit code; the first request during a take is answered at once,
// and only once. A reader of the output that goes away (SIGPIPE) stops nothing.

#include "CliFixture.h"
#include "RunningCli_posix.h"
#include "support/PosixHandles.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace Tarnwick::Testing {
namespace {

using namespace std::chrono_literals;

const std::string StoppingText = "Stopping after the snapshot under way...";

class CliStopTest : public CliTest {
protected:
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
        // Stopped at once: nothing to wait for, nothing to announce.
        EXPECT_EQ(cli.Out().find(StoppingText), std::string::npos) << cli.Out();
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
        // Pressed again and again, as a user who hears nothing back would.
        for (int press = 0; press < 3; ++press) {
            if (c.toTheJob)
                cli.SignalGroup(c.signal); // the whole job, VBoxManage's group aside
            else
                cli.Signal(c.signal);
            std::this_thread::sleep_for(300ms);
        }
        // The first one is answered while VirtualBox still works.
        const std::size_t answered = cli.Out().find(StoppingText);
        EXPECT_NE(answered, std::string::npos) << cli.Out();
        EXPECT_TRUE(Takes()[0].endMs == std::nullopt) << "the take was still running";
        EXPECT_EQ(cli.Wait(15s), c.exitCode) << cli.Err();
        EXPECT_EQ(cli.Out().find(StoppingText, answered + 1), std::string::npos) << cli.Out();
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
