/*
 * Runs a helper program through ChildProcess and checks what the runner reports: standard error
 * and output merged in writing order, exit codes, raw bytes, the output limit, start failures with
 * the system's code and text, the time-out range, argument quoting and a grandchild that keeps the
 * pipe open. Most runs go through RunAsWorker, which calls ExecuteProc, then GetProcExitCode, then
 * GetOutput inside TextRaisedOffUiThread, so that a failure comes back as the raised text. One
 * test runs on the UI thread instead, where ExecuteProc returns false and each failing call adds a
 * report. Results can be read only between a run and Close, and running again starts afresh.
 */
#include "common/CaptureStdout.h"
#include "common/ChildTool.h"
#include "common/ErrorLog.h"
#include "common/Programs.h"
#include "common/TempFolder.h"
#include "common/TestPlatform.h"

#include <climits>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Tarnwick::Testing;
using Runner = Tarnwick::Vm::ChildProcess;
namespace CommandLine = Tarnwick::Vm::CommandLine;

namespace {

// An empty raised text means the run succeeded; exitCode stays -1 and output stays empty if the
// lambda stops before setting them.
struct Outcome {
    std::string raised;
    std::int32_t exitCode = -1;
    std::string output;
};

// ExecuteProc, GetProcExitCode and GetOutput as a worker runs them.
Outcome RunAsWorker(Runner& child) {
    Outcome outcome;
    outcome.raised = TextRaisedOffUiThread([&] {
        // The exit code and output are read only after ExecuteProc, the order they need.
        child.ExecuteProc();
        outcome.exitCode = child.GetProcExitCode();
        outcome.output = child.GetOutput();
    });
    return outcome;
}

// For tests that do not look at the runner after the run: a one-off runner made from a raw command
// line.
Outcome RunAsWorker(const std::string& commandLine) {
    Runner child(commandLine);
    return RunAsWorker(child);
}

// The bytes the helper's write command must produce: letters a to z in turn, with a newline at
// every 64th place, starting over every 4096 bytes. Byte 26 is 'a' again, byte 63 is '\n' and byte
// 4096 is 'a'.
std::string Pattern(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes.push_back(i % 4096 % 64 == 63 ? '\n' : static_cast<char>('a' + i % 4096 % 26));
    return bytes;
}

// Raised when the output goes past MaxOutputBytes.
const std::string TooLongText = "The stdout pipe of the child process was too long to read from.";

TEST(ChildProcessTest, StandardErrorAndOutputArriveInOnePipeInWritingOrder) {
    // The helper writes its first text to standard error and its second to standard output; both
    // must arrive in that order in one output.
    const Outcome outcome = RunAsWorker(ChildToolCommand(
        {"stderr-then-stdout", "0%...50%...100%\n", "Snapshot taken. UUID: 1234\n"}));
    EXPECT_EQ(outcome.raised, "");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "0%...50%...100%\nSnapshot taken. UUID: 1234\n");
}

// Ctrl+C in a terminal signals the whole foreground process group (on Windows: every process on
// the console); a snapshot under way must not be cut short by it, nor wait for terminal input.
TEST(ChildProcessTest, TheChildLeadsAProcessGroupOfItsOwnAndReadsNoInput) {
    // Our own input: a pipe that holds a line and never ends, as a terminal nobody types into.
    const StandardInputReplaced typed("typed\n");
    // The helper says whether it leads its own process group and how many bytes it could read; it
    // must have read none of "typed\n".
    const Outcome outcome = RunAsWorker(ChildToolCommand({"whereabouts"}));
    EXPECT_EQ(outcome.raised, "");
    EXPECT_EQ(outcome.output, "own group, 0 input bytes\n");
}

// Codes that fit in one byte, so they hold on every platform.
TEST(ChildProcessTest, ExitCodesAreReported) {
    const std::pair<std::vector<std::string>, std::int32_t> cases[] = {
        {{"exit", "0"}, 0},
        {{"exit", "1"}, 1},
        {{"exit", "255"}, 255},
    };
    for (const auto& [arguments, expected] : cases) {
        const Outcome outcome = RunAsWorker(ChildToolCommand({arguments[0], arguments[1]}));
        EXPECT_EQ(outcome.raised, "") << arguments[0] << " " << arguments[1];
        EXPECT_EQ(outcome.exitCode, expected) << arguments[0] << " " << arguments[1];
    }
}

// Windows hands over the whole 32-bit code, as VBoxManage.exe's callers see it.
TEST(ChildProcessTest, WindowsExitCodesKeepAllTheirBits) {
    if (!OnWindows)
        GTEST_SKIP() << "POSIX exit codes are one byte";
    // 70000 needs more than 16 bits, and -1 must keep its sign through the int32 code.
    const std::pair<std::string, std::int32_t> cases[] = {
        {"256", 256}, {"70000", 70000}, {"-1", -1}};
    for (const auto& [code, expected] : cases) {
        const Outcome outcome = RunAsWorker(ChildToolCommand({"exit", code}));
        EXPECT_EQ(outcome.raised, "") << code;
        EXPECT_EQ(outcome.exitCode, expected) << code;
    }
}

TEST(ChildProcessTest, ASignalNeverReadsAsSuccess) {
    if (OnWindows)
        GTEST_SKIP() << "Windows has no signals that end a process";
#ifdef SIGKILL
    // A process ended by a signal reports 128 plus the signal number, as shells do: SIGKILL, 9,
    // gives 137, never 0.
    const std::pair<std::vector<std::string>, std::int32_t> cases[] = {
        {{"signal", std::to_string(SIGKILL)}, 128 + SIGKILL},
        {{"signal", std::to_string(SIGTERM)}, 128 + SIGTERM},
    };
    for (const auto& [arguments, expected] : cases) {
        const Outcome outcome = RunAsWorker(ChildToolCommand({arguments[0], arguments[1]}));
        EXPECT_EQ(outcome.raised, "") << arguments[0] << " " << arguments[1];
        EXPECT_EQ(outcome.exitCode, expected) << arguments[0] << " " << arguments[1];
    }
#endif
}

TEST(ChildProcessTest, OutputBytesComeBackUnchanged) {
    const Outcome nothing = RunAsWorker(ChildToolCommand({"write", "0"}));
    EXPECT_EQ(nothing.raised, "");
    EXPECT_EQ(nothing.output, "");

    // Carriage returns, a NUL and bytes that are not UTF-8.
    const Outcome raw = RunAsWorker(ChildToolCommand({"bytes", "410d0a00ff80c3e20d"}));
    EXPECT_EQ(raw.raised, "");
    // The explicit length of 9 keeps the embedded NUL from ending the expected string.
    EXPECT_EQ(raw.output, std::string("A\r\n\0\xff\x80\xc3\xe2\r", 9));
}

// A child that writes far more than a pipe holds must not block until the time-out.
TEST(ChildProcessTest, LargeOutputUpToTheLimitIsReadWhileTheChildRuns) {
    // 200 KiB is more than a pipe buffers; exactly MaxOutputBytes is the largest output that is
    // still accepted.
    for (const std::size_t size : {std::size_t{200} * 1024, Runner::MaxOutputBytes}) {
        const Outcome outcome = RunAsWorker(ChildToolCommand({"write", std::to_string(size)}));
        EXPECT_EQ(outcome.raised, "") << size;
        EXPECT_EQ(outcome.exitCode, 0) << size;
        EXPECT_EQ(outcome.output.size(), size);
        // EXPECT_TRUE on == instead of EXPECT_EQ, so a mismatch does not print megabytes of
        // output.
        EXPECT_TRUE(outcome.output == Pattern(size)) << size;
    }
}

TEST(ChildProcessTest, OutputBeyondTheLimitIsRefusedWithoutWaitingForTheTimeOut) {
    // One byte past the limit and a far larger output are refused alike.
    for (const std::size_t size : {Runner::MaxOutputBytes + 1, std::size_t{2} * 1024 * 1024}) {
        Runner child(ChildToolCommand({"write", std::to_string(size)}));
        const Outcome outcome = RunAsWorker(child);
        EXPECT_EQ(outcome.raised, TooLongText) << size;
        // The child has ended (its exit code is known); only the output is refused.
        EXPECT_EQ(TextRaisedOffUiThread([&] { EXPECT_EQ(child.GetProcExitCode(), 0); }), "");
        EXPECT_EQ(TextRaisedOffUiThread([&] { child.GetOutput(); }),
                  "Cannot get output because pipe has not been read.");
    }
}

// The exact text of a start failure; NotStartedText(2, "/x", "No such file or directory") gives
// "...last error code is : 2.\n\nProgram : /x\nSystem message : No such file or directory".
std::string NotStartedText(unsigned code, const std::string& program, const std::string& reason) {
    return "Failed to create child process.\n\"CreateProcess\" did not succeed, last error "
           "code is : " +
           std::to_string(code) + ".\n\nProgram : " + program + "\nSystem message : " + reason;
}

// The first line keeps the system's code; the detail names the program and the system's words.
TEST(ChildProcessTest, AProgramThatCannotBeStartedIsNamedWithTheSystemsReason) {
    if (OnWindows)
        GTEST_SKIP() << "POSIX error codes and texts; Windows': "
                        "AWindowsProgramThatCannotBeStartedIsNamedWithTheSystemsReason";
    TempFolder folder;
    // A plain file written with a "#!" line; the case below expects starting it to fail with 13,
    // "Permission denied", as starting a folder does.
    const std::string notExecutable = folder / "VBoxManage";
    WriteFileBytes(notExecutable, "#!/bin/sh\n");
    const auto text = [](int code, const std::string& program, const char* reason) {
        return NotStartedText(static_cast<unsigned>(code), program, reason);
    };
    // Spaces, quotes and backslashes in the path must come back unchanged in the message.
    const std::string awkward = "/nonexistent tarnwick/say \"hi\"\\/VBoxManage";
    const std::pair<std::string, std::string> cases[] = {
        {CommandLine::QuoteArgument("/nonexistent-tarnwick/VBoxManage") + " list vms",
         text(2, "/nonexistent-tarnwick/VBoxManage", "No such file or directory")},
        {CommandLine::QuoteArgument(ChildToolPath + "-missing"),
         text(2, ChildToolPath + "-missing", "No such file or directory")},
        {CommandLine::QuoteArgument(awkward) + " list vms",
         text(2, awkward, "No such file or directory")},
        {CommandLine::QuoteArgument(notExecutable) + " list vms",
         text(13, notExecutable, "Permission denied")},
        {CommandLine::QuoteArgument(folder.Path()), text(13, folder.Path(), "Permission denied")},
        {"", text(2, "", "No such file or directory")},
    };
    // Codes 2 and 13 are ENOENT and EACCES; an empty command line fails with 2 and names an empty
    // program.
    for (const auto& [commandLine, expected] : cases)
        EXPECT_EQ(RunAsWorker(commandLine).raised, expected) << commandLine;
}

// The same on Windows: the code CreateProcessW left and the system's text for it. A program
// missing in an existing folder is error 2 everywhere; a missing folder is 3 on Windows (Wine
// says 2); a file that is no program is 193 (ERROR_BAD_EXE_FORMAT).
TEST(ChildProcessTest, AWindowsProgramThatCannotBeStartedIsNamedWithTheSystemsReason) {
    if (!OnWindows)
        GTEST_SKIP() << "Windows' error codes";
    TempFolder folder;
    const std::string notAProgram = folder / "VBoxManage.exe";
    // No "#!" line: Wine starts such a file as a Unix program (and hands back no process).
    WriteFileBytes(notAProgram, "not a program\n");
    const std::string missing = folder / "VBoxManage-missing.exe";
    const std::string missingFolder = folder / "no such folder/VBoxManage.exe";
    struct Case {
        std::string commandLine, program;
        std::vector<unsigned> codes;
    } cases[] = {
        {CommandLine::QuoteArgument(missing) + " list vms", missing, {2}},
        {CommandLine::QuoteArgument(ChildToolPath + "-missing"), ChildToolPath + "-missing", {2}},
        {CommandLine::QuoteArgument(missingFolder) + " list vms", missingFolder, {2, 3}},
        {CommandLine::QuoteArgument(notAProgram) + " list vms", notAProgram, {193}},
    };
    // A case passes if the text starts with the prefix for any of its allowed codes and some
    // system text follows it; only code 2 is checked word for word, against FileNotFoundMessage().
    for (const Case& c : cases) {
        const std::string raised = RunAsWorker(c.commandLine).raised;
        bool matched = false;
        for (const unsigned code : c.codes) {
            // With an empty reason the text is only the prefix, ending at "System message : ".
            const std::string expected = NotStartedText(code, c.program, "");
            // The system's words follow; for code 2 they are known.
            if (raised.starts_with(expected) && raised.size() > expected.size()) {
                matched = true;
                if (code == 2) {
                    EXPECT_EQ(raised, expected + FileNotFoundMessage());
                }
            }
        }
        EXPECT_TRUE(matched) << c.commandLine << "\n" << raised;
    }
}

// On the UI thread nothing is raised: the failed start gives report 43 from CreateChildProc and
// then 45 from ExecuteProc, innermost first, and the later reads add 46 and 47 and return 0 and
// "".
TEST(ChildProcessTest, OnTheUiThreadEachLevelReportsInnermostFirst) {
    TempFolder folder;
    const std::string missing = folder / "x";
    CaptureReports reports;
    Runner child(CommandLine::QuoteArgument(missing));
    EXPECT_FALSE(child.ExecuteProc());
    EXPECT_EQ(child.GetProcExitCode(), 0);
    EXPECT_EQ(child.GetOutput(), "");
    ASSERT_EQ(reports.Reports().size(), 4u);
    EXPECT_EQ(reports.Reports()[0].id, 43);
    EXPECT_EQ(reports.Reports()[0].message,
              "Exception in <<Tarnwick::ChildProcess::ChildProcess::CreateChildProc>>.\n\n" +
                  NotStartedText(2, missing, FileNotFoundMessage()));
    EXPECT_EQ(reports.Reports()[1].id, 45);
    EXPECT_EQ(reports.Reports()[1].message,
              "Exception in <<Tarnwick::ChildProcess::ChildProcess::ExecuteProc>>.\n\nCould not "
              "create the child process.");
    EXPECT_EQ(reports.Reports()[2].id, 46);
    EXPECT_EQ(reports.Reports()[2].message,
              "Exception in <<Tarnwick::ChildProcess::ChildProcess::GetProcExitCode>>.\n\nCannot "
              "get child exit code because child process has not been created.");
    EXPECT_EQ(reports.Reports()[3].id, 47);
    EXPECT_EQ(reports.Reports()[3].message,
              "Exception in <<Tarnwick::ChildProcess::ChildProcess::GetOutput>>.\n\nCannot get "
              "output because pipe has not been read.");
}

// Before any run both reads raise; Close returns true, after which both reads raise the same texts
// again.
TEST(ChildProcessTest, ResultsExistOnlyBetweenARunAndClose) {
    Runner fresh(ChildToolCommand({"exit", "0"}));
    EXPECT_EQ(TextRaisedOffUiThread([&] { fresh.GetOutput(); }),
              "Cannot get output because pipe has not been read.");
    EXPECT_EQ(TextRaisedOffUiThread([&] { fresh.GetProcExitCode(); }),
              "Cannot get child exit code because child process has not been created.");

    Runner ran(ChildToolCommand({"exit", "0"}));
    EXPECT_EQ(RunAsWorker(ran).raised, "");
    // Close resets every step.
    EXPECT_TRUE(ran.Close());
    EXPECT_EQ(TextRaisedOffUiThread([&] { ran.GetOutput(); }),
              "Cannot get output because pipe has not been read.");
    EXPECT_EQ(TextRaisedOffUiThread([&] { ran.GetProcExitCode(); }),
              "Cannot get child exit code because child process has not been created.");
}

// A second run of the same object starts a new process and gives the output of that run alone.
TEST(ChildProcessTest, ExecuteProcAgainRunsTheCommandAgain) {
    Runner child(ChildToolCommand({"stderr-then-stdout", "e", "o"}));
    ASSERT_EQ(RunAsWorker(child).output, "eo");
    const std::int64_t first = child.ChildProcessId();
    const Outcome again = RunAsWorker(child);
    EXPECT_EQ(again.raised, "");
    EXPECT_EQ(again.output, "eo"); // not "eoeo": each run starts from a closed object
    // A new process id shows that the command really ran again; it is never 0 after a run.
    EXPECT_NE(child.ChildProcessId(), first);
    EXPECT_NE(child.ChildProcessId(), 0);
}

// The default is 15000 ms. Seconds are held within 10 to 600 before being multiplied by 1000, so
// INT_MIN and INT_MAX come out as 10000 and 600000 without overflow; 5 gives 10000, 42 gives 42000
// and 601 gives 600000.
TEST(ChildProcessTest, TimeOutIsGivenInSecondsAndKeptBetween10And600) {
    EXPECT_EQ(Runner("x").TimeoutMilliseconds(), 15000);
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {INT_MIN, 10000}, {-3, 10000},   {0, 10000},    {5, 10000},        {10, 10000},
        {42, 42000},      {600, 600000}, {601, 600000}, {INT_MAX, 600000},
    };
    for (const auto& [seconds, milliseconds] : cases)
        EXPECT_EQ(Runner("x", seconds).TimeoutMilliseconds(), milliseconds) << seconds;
}

// Every argument reaches the program as exactly one argv entry, byte for byte, with no shell
// in between.
TEST(ChildProcessTest, QuotedArgumentsArriveAsExactlyOneArgvEntryEach) {
    // Spaces, an empty argument, quotes, trailing backslashes, markup, shell syntax, non-ASCII
    // text and a tab.
    const std::vector<std::string> arguments = {
        "Build Box",
        "",
        "say \"hi\"",
        "back\\slash\\",
        "\\\\server\\share\\\"",
        "<b>&amp;</b>",
        "$(touch /tmp/tarnwick-never) `id` ; | & > <",
        "Gr\u00FC\u00DFe \u65E5\u672C",
        "tab\there",
    };
    std::string line = ChildToolCommand({"args"});
    std::string expected;
    for (const std::string& argument : arguments) {
        line += " " + CommandLine::QuoteArgument(argument);
        // The helper prints each argument as two lowercase hex digits per byte, one line per
        // argument: "\t" gives "09", and an empty argument gives an empty line.
        static const char digits[] = "0123456789abcdef";
        for (const char c : argument) {
            const auto byte = static_cast<unsigned char>(c);
            expected += std::string{digits[byte >> 4], digits[byte & 15]};
        }
        expected += "\n";
    }
    // Byte-for-byte equality proves that nothing was split, joined, expanded or re-encoded.
    const Outcome outcome = RunAsWorker(line);
    EXPECT_EQ(outcome.raised, "");
    EXPECT_EQ(outcome.output, expected);
}

// A process left behind by the child keeps the pipe open; the wait ends with the child anyway.
TEST(ChildProcessTest, AGrandchildHoldingThePipeDoesNotHoldTheWait) {
    const Outcome outcome = RunAsWorker(ChildToolCommand({"grandchild"}));
    EXPECT_EQ(outcome.raised, "");
    EXPECT_EQ(outcome.exitCode, 0);
    // The helper prints its grandchild's process id, which must be a positive number.
    const long long grandchild = std::atoll(outcome.output.c_str());
    ASSERT_GT(grandchild, 0) << outcome.output;
    // The grandchild still runs after the wait has ended, so it is killed here to keep it from
    // outliving the test.
    EXPECT_TRUE(KillProcess(grandchild));
}

} // namespace
