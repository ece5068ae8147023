#include "AppSession.h"
#include "GuiSession.h"
#include "app/AppState.h"
#include "app/MainWindow.h"
#include "common/CaptureStdout.h"
#include "common/ErrorLog.h"
#include "common/Standin.h"
#include "common/TempFolder.h"
#include "support/ErrorReporter.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace Tarnwick::Testing {
namespace {

using Clock = std::chrono::steady_clock;

struct Closed {
    int exitCode;
    Clock::duration drained; // from the close to the end of the run (the workers' drain)
};

// Starts the form's machine listing against `standin` (with the form's time-out set when given),
// closes the main window at once, and measures how long the app takes to end after the close.
Closed CloseWhileListing(const Standin& standin, std::optional<int> timeoutSeconds = {}) {
    Clock::time_point closed;
    const int exitCode = RunApp("form.html", [&] {
        Eval("document.querySelector('#vbox_path > input').value = '" + standin.Folder() + "';");
        if (timeoutSeconds)
            Eval("document.querySelector('#snaps_timeout > input').value = '" +
                 std::to_string(*timeoutSeconds) + "';");
        Eval("view.tisCallNativeAsync(2, recorder('l'), document.body, 0, 0);");
        // The call starts its worker from the loop; closed before that, there is none to drain.
        EXPECT_TRUE(
            PumpUntil([] { return App::ActiveWorkerCount.load() > 0; }, std::chrono::seconds(20)));
        closed = Clock::now();
        CloseMainWindow();
    });
    return {exitCode, Clock::now() - closed};
}

TEST(Shutdown, WithoutWorkersEndsAtOnceWithTheLoopsExitCode) {
    CaptureStdout out;
    Clock::time_point closed;
    const int exitCode = RunApp("form.html", [&] {
        closed = Clock::now();
        CloseMainWindow();
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_LT(Clock::now() - closed, std::chrono::seconds(5)); // no drain wait
    EXPECT_TRUE(LoggedErrors().empty());
    EXPECT_EQ(out.Text(), "");
    // The window has gone: reports from here on go to standard output and the log only.
    EXPECT_EQ(App::MainWindow::Current(), nullptr);
    ReportError(2, "after the window");
    EXPECT_EQ(out.Text(), "Error occurred.");
}

TEST(Shutdown, FailingWorkerLeavesTheCountBeforeCallingBack) {
    TempFolder vbox;
    Standin standin(vbox.Path());
    standin.CreateVm("Slow");
    standin.Set("list.duration_ms", "1500");
    standin.Set("list.exit_code", "1");
    const Closed closed = CloseWhileListing(standin);
    // The worker fails after the loop has ended; it counts itself out first, so the drain ends
    // long before its minute, and its callback never runs.
    EXPECT_LT(closed.drained, std::chrono::seconds(10));
    EXPECT_TRUE(LoggedErrors().empty());
}

// A worker whose command succeeds after the loop has ended gives its callback up instead of
// waiting for a loop that will never run it: the process ends promptly and reports nothing.
TEST(Shutdown, SucceedingWorkerThatCannotHandOverEndsPromptly) {
    TempFolder vbox;
    Standin standin(vbox.Path());
    standin.CreateVm("Slow");
    standin.Set("list.duration_ms", "1500");
    CaptureStdout out;
    const Closed closed = CloseWhileListing(standin);
    EXPECT_EQ(closed.exitCode, 0);
    EXPECT_LT(closed.drained, std::chrono::seconds(10));
    EXPECT_TRUE(LoggedErrors().empty());
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(App::ActiveWorkerCount.load(), 0);
}

// Slow: the drain waits its full minute for a worker whose command is still running.
TEST(Shutdown, WorkerStillRunningItsCommandIsReportedAfterAMinute) {
    TempFolder vbox;
    Standin standin(vbox.Path());
    standin.CreateVm("Slow");
    standin.Set("list.duration_ms", "75000");
    CaptureStdout out;
    const Closed closed = CloseWhileListing(standin, 120);
    EXPECT_EQ(closed.exitCode, 0);
    EXPECT_GE(closed.drained, std::chrono::seconds(59));
    EXPECT_LT(closed.drained, std::chrono::seconds(90));
    EXPECT_EQ(out.Text(), "Error occurred.");
    const auto logged = LoggedErrors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].id, 58);
    EXPECT_EQ(logged[0].message, "There are still 1 worker thread(s) running. Waited for 60 "
                                 "seconds but the threads have not finished.");
    EXPECT_EQ(App::ActiveWorkerCount.load(), 1);
}

} // namespace
} // namespace Tarnwick::Testing
