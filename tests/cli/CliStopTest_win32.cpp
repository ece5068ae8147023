// The console's Ctrl+C and Ctrl+Break stop a series between snapshots: a take under way is
// finished and judged first, then the summary, then exit code 130. They travel through a console
// this test shares with the program, as in a console window. Wine cannot carry them here: a
// program that ctest starts has no console (and Wine makes none without a display); with one,
// Wine refuses Ctrl+Break (GenerateConsoleCtrlEvent fails, error 6) and sends Ctrl+C to no
// process whose standard handles are files.

#include "CliFixture.h"
#include "common/WindowsProcesses.h"

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace Tarnwick::Testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool HasConsole() {
    DWORD ids[4];
    return ::GetConsoleProcessList(ids, 4) > 0;
}

// While alive, this process survives the console's Ctrl+C and Ctrl+Break.
BOOL WINAPI IgnoreControlEvent(DWORD) {
    return TRUE;
}
class ControlEventsIgnored {
public:
    ControlEventsIgnored() { ::SetConsoleCtrlHandler(IgnoreControlEvent, TRUE); }
    ~ControlEventsIgnored() { ::SetConsoleCtrlHandler(IgnoreControlEvent, FALSE); }
    ControlEventsIgnored(const ControlEventsIgnored&) = delete;
    ControlEventsIgnored& operator=(const ControlEventsIgnored&) = delete;
};

// tarnwick-cli on this process's console, as a user runs it in a console window.
class RunningCli {
public:
    RunningCli(const std::vector<std::string>& args, const TempFolder& folder)
        : outPath(folder / "cli.out"), errPath(folder / "cli.err") {
        std::vector<std::string> argv{CliPath};
        argv.insert(argv.end(), args.begin(), args.end());
        const UniqueHandle input = Windows::OpenInheritableNull();
        const UniqueHandle out = Windows::CreateInheritableFile(outPath);
        const UniqueHandle err = Windows::CreateInheritableFile(errPath);
        process = Windows::StartProcess(argv, input.Get(), out.Get(), err.Get(), true).process;
    }
    ~RunningCli() {
        if (::WaitForSingleObject(process.Get(), 0) != WAIT_OBJECT_0) {
            ::TerminateProcess(process.Get(), 1);
            ::WaitForSingleObject(process.Get(), INFINITE);
        }
    }
    RunningCli(const RunningCli&) = delete;
    RunningCli& operator=(const RunningCli&) = delete;

    std::optional<int> Wait(std::chrono::milliseconds limit) const {
        if (::WaitForSingleObject(process.Get(), static_cast<DWORD>(limit.count())) !=
            WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        ::GetExitCodeProcess(process.Get(), &code);
        return static_cast<int>(code);
    }
    std::string Out() const { return FromTextMode(ReadFileBytes(outPath)); }
    std::string Err() const { return FromTextMode(ReadFileBytes(errPath)); }

private:
    std::string outPath;
    std::string errPath;
    UniqueHandle process;
};

TEST_F(CliTest, CtrlCOrCtrlBreakDuringATakeLetsItFinishThenStops) {
    if (UnderWine())
        GTEST_SKIP() << "Wine delivers no Ctrl+Break, nor a Ctrl+C to a program whose output goes "
                        "to files";
    if (!HasConsole())
        GTEST_SKIP() << "no console to send Ctrl+C through";
    const DWORD events[] = {CTRL_C_EVENT, CTRL_BREAK_EVENT};
    for (const DWORD event : events) {
        standin.Reset();
        standin.CreateVm(Machine);
        standin.Set("take.duration_ms", "3000");
        TempFolder outputs;
        const ControlEventsIgnored survive;
        RunningCli cli(Take({"--count", "3", "--interval", "1"}), outputs);
        const auto deadline = Clock::now() + 20s;
        while (Clock::now() < deadline && Takes().empty())
            std::this_thread::sleep_for(50ms);
        ASSERT_EQ(Takes().size(), 1u) << event;
        std::this_thread::sleep_for(500ms);
        // As typed into the console: to every process on it (VBoxManage.exe is on none).
        ASSERT_TRUE(::GenerateConsoleCtrlEvent(event, 0)) << ::GetLastError();
        EXPECT_EQ(cli.Wait(15s), 130) << event << ": " << cli.Err();
        const auto takes = Takes();
        ASSERT_EQ(takes.size(), 1u) << event;
        ASSERT_TRUE(takes[0].endMs) << event << ": the take ran to its end";
        EXPECT_EQ(takes[0].exitCode, 0) << event;
        EXPECT_EQ(standin.Snapshots(Machine).size(), 1u) << event;
        EXPECT_NE(cli.Out().find("1 out of 3 snapshots were taken at intervals of 1 seconds."),
                  std::string::npos)
            << event << ": " << cli.Out();
        // Answered once, while VirtualBox still worked.
        const std::string stopping = "Stopping after the snapshot under way...";
        const std::size_t answered = cli.Out().find(stopping);
        EXPECT_NE(answered, std::string::npos) << event << ": " << cli.Out();
        EXPECT_LT(answered, cli.Out().find("Snapshot_1 {")) << event << ": " << cli.Out();
        EXPECT_EQ(cli.Out().find(stopping, answered + 1), std::string::npos) << cli.Out();
    }
}

} // namespace
} // namespace Tarnwick::Testing
