#include "common/ChildTool.h"
#include "common/Programs.h"
#include "common/TempFolder.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace Tarnwick::Testing;
using Runner = Tarnwick::Vm::ChildProcess;
namespace CommandLine = Tarnwick::Vm::CommandLine;

namespace {

// Waits up to 20 s for a process to be gone (ended and reaped, or its last handle closed).
bool ProcessGoneSoon(long long pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ProcessExists(pid)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The shortest time-out is 10 s; this test waits for it once.
TEST(ChildProcessTimeoutTest, ATimedOutChildFailsTheRunAndKeepsRunning) {
    long long pid = 0;
    {
        Runner child(ChildToolCommand({"hang"}), 1);
        // The time-out given (1 s) is raised to the shortest, and the text says which.
        EXPECT_EQ(TextRaisedOffUiThread([&] { child.ExecuteProc(); }),
                  "Error waiting for child process to finish.\n\nThe command did not finish "
                  "within 10 seconds and may still be running.");
        EXPECT_EQ(TextRaisedOffUiThread([&] { child.GetProcExitCode(); }),
                  "Cannot get child exit code because child process has not been created.");
        pid = child.ChildProcessId();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(ProcessExists(pid));
    }
    // Closing the runner leaves it running too.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(ProcessExists(pid));
    ASSERT_TRUE(KillProcess(pid));
    // Once it has ended it is reaped (its handles closed) in the background, so it does not
    // linger as a zombie.
    EXPECT_TRUE(ProcessGoneSoon(pid));
}

// The time-out holds for a child that never stops writing too: reading its output must not keep
// the wait from looking at the clock.
TEST(ChildProcessTimeoutTest, AChildThatNeverStopsWritingStillTimesOut) {
    long long pid = 0;
    const auto started = std::chrono::steady_clock::now();
    {
        Runner child(ChildToolCommand({"flood"}), 10);
        EXPECT_EQ(TextRaisedOffUiThread([&] { child.ExecuteProc(); }),
                  "Error waiting for child process to finish.\n\nThe command did not finish "
                  "within 10 seconds and may still be running.");
        pid = child.ChildProcessId();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(KillProcess(pid));
    EXPECT_TRUE(ProcessGoneSoon(pid));
}

// Closing the pipe on a child still at work would end it at its next write (SIGPIPE); it must
// be able to write its output and finish.
TEST(ChildProcessTimeoutTest, AChildLeftRunningCanStillWriteItsOutputAndFinish) {
    TempFolder folder;
    const std::string marker = folder / "finished";
    {
        Runner child(ChildToolCommand({"write-later", "11500", "200000", marker}), 11);
        EXPECT_EQ(TextRaisedOffUiThread([&] { child.ExecuteProc(); }),
                  "Error waiting for child process to finish.\n\nThe command did not finish "
                  "within 11 seconds and may still be running.");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!FileExists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(FileExists(marker)) << "the child did not finish its writes";
}

} // namespace
