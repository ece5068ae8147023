// A snapshot command that never ends, against the VBoxManage stand-in.

#include "WorkerTestFixture.h"
#include "common/Standin.h"
#include "common/TempFolder.h"

#include <cerrno>
#include <csignal>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

class WorkersStandinTimeoutTest : public WorkerTest {
protected:
    TempFolder folder;
    Standin standin{folder.Path()};
};

// Waits for the shortest time-out, 10 s.
TEST_F(WorkersStandinTimeoutTest, AHangingSnapshotTimesOutAndIsLeftRunning) {
    standin.CreateVm("vm");
    standin.Set("take.hang", "1");
    TakeSnapshotParams params = Snapshot(Vm::SnapshotCommandLine(folder.Path(), "vm", "s", 1));
    // Zero lies below the shortest wait; the expected text shows it raised to 10 seconds.
    params.TimeoutSeconds = 0; // the shortest wait
    RunWorker(&TakeSnapshotWorker, std::move(params));
    EXPECT_EQ(OnlyCall().arguments,
              (Values{Value::Bool(false), Value::Int(56),
                      Value::String("Error waiting for child process to finish.\n\nThe command "
                                    "did not finish within 10 seconds and may still be "
                                    "running.")}));
    EXPECT_EQ(ActiveWorkerCount.load(), 0);

    const auto log = standin.Log();
    ASSERT_EQ(log.size(), 2u); // createvm, then the snapshot
    ASSERT_EQ(log[1].argv.at(0), "snapshot");
    // A missing end time, and kill with signal 0 succeeding, show that the worker returned and
    // left the process running.
    EXPECT_FALSE(log[1].endMs.has_value());
    ASSERT_GT(log[1].pid, 0);
    EXPECT_EQ(::kill(static_cast<pid_t>(log[1].pid), 0), 0) << "the command should still run";
    // Ends the process that is still hanging, so it does not outlive the test.
    standin.EndHangingInvocations();
}

} // namespace
