/*
 * Checks the VM control helpers without running VBoxManage. It covers the builders of its command
 * lines for taking, listing and deleting snapshots, showing machine info and listing machines. It
 * covers the judges that turn an exit code and captured output into nothing on success or an error
 * text on failure. It also covers the parsers that read machine names, the new snapshot's UUID and
 * the machine list. Each test runs a table of cases through one function and compares every result
 * with EXPECT_EQ. Program supplies the platform's separator and executable name, so the same
 * expectations hold on every platform.
 */
#include "vm/VmControl.h"

#include "common/TestPlatform.h"
#include "vm/CommandLine.h"

#include <gtest/gtest.h>

using namespace Tarnwick::Vm;

namespace {

// Copied from SnapshotProgressText, the line the take and delete judges look for; its length is
// asserted as 63, so substr(0, 62) below is exactly one character short.
const std::string CompleteProgress(SnapshotProgressText);
// What the command lines append to the folder: the separator and VBoxManage's name.
const std::string Program = Tarnwick::Testing::OnWindows ? "\\VBoxManage.exe" : "/VBoxManage";

// The program path is quoted as one argument, then the machine name and the prefix joined with the
// number are quoted too. The folder loses one trailing slash or backslash before Program
// (separator and name) is appended: "/opt//" becomes "/opt/" and then gets Program, and an empty
// folder leaves just Program inside the quotes.
TEST(VmControlTest, SnapshotCommandLineQuotesEveryPartByTheWindowsRules) {
    struct Case {
        std::string folder, vm, prefix;
        std::int32_t number;
        std::string expected;
    };
    // In the escaping rows a backslash is doubled only where a quote follows it. "end\" with 2
    // stays "end\2", and "tail\" ends as "tail\\" so the closing quote is not read as escaped.
    // "q\"" becomes q\\\", with both the backslash and the quote escaped.
    const Case cases[] = {
        {"/usr/bin", "Build Box", "Snapshot_", 3,
         R"("/usr/bin)" + Program + R"(" snapshot "Build Box" take "Snapshot_3" --pause)"},
        // One trailing separator is dropped, either kind; only one.
        {"/usr/bin/", "Build Box", "Snapshot_", 3,
         R"("/usr/bin)" + Program + R"(" snapshot "Build Box" take "Snapshot_3" --pause)"},
        {"/usr/bin\\", "Build Box", "Snapshot_", 3,
         R"("/usr/bin)" + Program + R"(" snapshot "Build Box" take "Snapshot_3" --pause)"},
        {"/opt//", "x", "p", 1, R"("/opt/)" + Program + R"(" snapshot "x" take "p1" --pause)"},
        {"", "x", "p", 1, R"(")" + Program + R"(" snapshot "x" take "p1" --pause)"},
        // Numbers in plain decimal; an empty prefix leaves the number alone.
        {"/v", "x", "", 7, R"("/v)" + Program + R"(" snapshot "x" take "7" --pause)"},
        {"/v", "x", "s", -12, R"("/v)" + Program + R"(" snapshot "x" take "s-12" --pause)"},
        {"/v", "x", "s", 0, R"("/v)" + Program + R"(" snapshot "x" take "s0" --pause)"},
        {R"(C:\Program Files\Oracle\VirtualBox\)", "Build Box", "Snapshot_", 1,
         R"("C:\Program Files\Oracle\VirtualBox)" + Program +
             R"(" snapshot "Build Box" take "Snapshot_1" --pause)"},
        // Quotes and the backslashes before them are escaped, in the folder too.
        {"/tmp/a\"b", R"(say "hi")", R"(end\)", 2,
         R"("/tmp/a\"b)" + Program + R"(" snapshot "say \"hi\"" take "end\2" --pause)"},
        {"/v", R"(tail\)", R"(q\")", 5,
         R"("/v)" + Program + R"(" snapshot "tail\\" take "q\\\"5" --pause)"},
    };
    // EXPECT_EQ prints both lines on a mismatch; the folder is streamed as well to point at the
    // row.
    for (const Case& c : cases)
        EXPECT_EQ(SnapshotCommandLine(c.folder, c.vm, c.prefix, c.number), c.expected) << c.folder;
}

// TakeManner may add a --description argument and picks --live or --pause as the last argument. A
// description that is set, even an empty one, appears as one quoted argument before that flag.
TEST(VmControlTest, ATakeIsDescribedInOneArgumentAndLiveInsteadOfPaused) {
    const std::string take = R"("/v)" + Program + R"(" snapshot "x" take "s1")";
    const struct {
        const char* description; // none when null
        bool live;
        std::string tail;
    } cases[] = {
        {nullptr, false, " --pause"},
        {nullptr, true, " --live"},
        {"Taken by Tarnwick 2.0.0.0: snapshot 1 of 3", false,
         R"( --description "Taken by Tarnwick 2.0.0.0: snapshot 1 of 3" --pause)"},
        // Quotes, backslashes and line breaks stay inside the one argument.
        {"say \"hi\"\nnext\\", true, " --description \"say \\\"hi\\\"\nnext\\\\\" --live"},
        {"", false, R"( --description "" --pause)"},
    };
    for (const auto& c : cases) {
        // The description is set only when the row gives one, so the null rows check that no
        // --description appears.
        TakeManner manner;
        manner.live = c.live;
        if (c.description != nullptr)
            manner.description = c.description;
        const std::string commandLine = SnapshotCommandLine("/v", "x", "s", 1, manner);
        EXPECT_EQ(commandLine, take + c.tail) << c.tail;
        // The runner splits it back into the arguments VBoxManage gets.
        if (c.description != nullptr) {
            // The line splits into program, snapshot, x, take, s1, --description, the text and the
            // flag, which makes 8 arguments. Index 6 must come back exactly as given, with its
            // line break and backslashes.
            const std::vector<std::string> argv = CommandLine::SplitArguments(commandLine);
            ASSERT_EQ(argv.size(), 8u) << commandLine;
            EXPECT_EQ(argv[6], c.description);
        }
    }
}

// The other snapshot commands and showvminfo trim the folder and quote like the take. The UUID
// given to delete is quoted like any other argument, and the list and showvminfo lines end with
// --machinereadable.
TEST(VmControlTest, SnapshotListDeleteAndShowVmInfoCommandLinesQuoteLikeTheTake) {
    const std::string uuid = "6f1c2a3b-0d4e-4f5a-8b6c-7d8e9f0a1b2c";
    const std::pair<std::string, std::string> cases[] = {
        {ShowVmInfoCommandLine("/usr/bin/", R"(say "hi")"),
         R"("/usr/bin)" + Program + R"(" showvminfo "say \"hi\"" --machinereadable)"},
        {SnapshotListCommandLine("/usr/bin", "Build Box"),
         R"("/usr/bin)" + Program + R"(" snapshot "Build Box" list --machinereadable)"},
        {SnapshotListCommandLine("/usr/bin/", R"(say "hi"\)"),
         R"("/usr/bin)" + Program + R"(" snapshot "say \"hi\"\\" list --machinereadable)"},
        {SnapshotDeleteCommandLine("/usr/bin\\", "Build Box", uuid),
         R"("/usr/bin)" + Program + R"(" snapshot "Build Box" delete ")" + uuid + "\""},
        {SnapshotDeleteCommandLine("/tmp/a\"b", "x", uuid),
         R"("/tmp/a\"b)" + Program + R"(" snapshot "x" delete ")" + uuid + "\""},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(line, expected);
}

// No machine argument here: only the folder is trimmed and quoted, so a space in it stays inside
// the first argument.
TEST(VmControlTest, ListVmsCommandLine) {
    EXPECT_EQ(ListVmsCommandLine("/usr/bin"), R"("/usr/bin)" + Program + R"(" list vms)");
    EXPECT_EQ(ListVmsCommandLine("/usr/bin/"), R"("/usr/bin)" + Program + R"(" list vms)");
    EXPECT_EQ(ListVmsCommandLine("/usr/bin\\"), R"("/usr/bin)" + Program + R"(" list vms)");
    EXPECT_EQ(ListVmsCommandLine("/Virtual Box"), R"("/Virtual Box)" + Program + R"(" list vms)");
}

// JudgeSnapshotRun returns nothing on success and an error text otherwise. The exit code is
// checked first: any non-zero code, -1 and 137 included, gives the exit text with the code and the
// whole output, even after the progress text. With code 0 the output needs a line that begins with
// the complete progress text; otherwise the no-progress text is followed by the output.
TEST(VmControlTest, SnapshotRunSucceedsOnlyWithExitCode0AndALineThatBeginsWithTheProgressText) {
    ASSERT_EQ(CompleteProgress.size(), 63u);
    const std::string noProgress =
        "Take snapshot command did not output the expected result.\n\nVBoxManage output :\n";
    const std::string exitText =
        "Child process did not exit correctly while taking a snapshot.\n\nExit code : ";
    const std::string depthLimit =
        "0%...VBOX_E_INVALID_OBJECT_STATE\nVBoxManage: error: Failed to take snapshot\n"
        "VBoxManage: error: Cannot take another snapshot for machine 'vm', because it exceeds "
        "the maximum snapshot depth limit. Please delete some earlier snapshot which you no "
        "longer need\n";
    // One character short of the progress text, so it must not count as complete.
    const std::string shortProgress = CompleteProgress.substr(0, 62);
    const std::tuple<std::int32_t, std::string, std::optional<std::string>> cases[] = {
        {0, CompleteProgress, std::nullopt},
        {0, CompleteProgress + "\nSnapshot taken. UUID: 6f1c\n", std::nullopt},
        {0, CompleteProgress + "\r\nwarning\r\n", std::nullopt},
        // A non-zero exit code fails even after the progress text, and shows why.
        {1, CompleteProgress + "\n",
         exitText + "1\nVBoxManage output :\n" + CompleteProgress + "\n"},
        {1, depthLimit, exitText + "1\nVBoxManage output :\n" + depthLimit},
        {137, "", exitText + "137\nVBoxManage output :\n"},
        {-1, "", exitText + "-1\nVBoxManage output :\n"},
        {0, "", noProgress},
        {0, shortProgress, noProgress + shortProgress},
        {0, " " + CompleteProgress, noProgress + " " + CompleteProgress},
        {0, "0%...\nVBoxManage: error: x\r\n", noProgress + "0%...\nVBoxManage: error: x\r\n"},
        // Lines before the progress text are not the command's (warnings); it must begin a line.
        {0, "WARNING: x\n" + CompleteProgress + "\n", std::nullopt},
        {0, "WARNING: x\r\n\r\n" + CompleteProgress, std::nullopt},
        {0, "WARNING: " + CompleteProgress, noProgress + "WARNING: " + CompleteProgress},
    };
    for (const auto& [exitCode, output, expected] : cases)
        EXPECT_EQ(JudgeSnapshotRun(exitCode, output), expected) << exitCode << " " << output;
}

// ParseVmNames keeps, for each line with at least two quotes, the text between its first and last
// quote, in order and with duplicates. In the fifth row, "no quotes" and the one-quote line give
// nothing, and the line with two quotes and "{empty}" gives an empty name. The line quote, quote,
// space, quote spans indexes 0 to 3 and gives a quote and a space. Inner quotes stay, a CR before
// LF never joins a name, and non-ASCII bytes come back as they are.
TEST(VmControlTest, MachineNamesLieBetweenTheFirstAndLastQuoteOfEachLine) {
    using Names = std::vector<std::string>;
    const std::pair<std::string, Names> cases[] = {
        {"", {}},
        {"\"Alpha\" {1}\n\"Beta Box\" {2}\n\"Gamma\" {3}\n", {"Alpha", "Beta Box", "Gamma"}},
        {"\"Alpha\" {1}\r\n\"Beta Box\" {2}\r\n", {"Alpha", "Beta Box"}},
        {"\"no line feed at the end\" {1}", {"no line feed at the end"}},
        {"no quotes\n\"one quote\n\"\" {empty}\n\"\" \"\n", {"", "\" "}},
        {"\"say \"hi\" there\" {1}\n", {"say \"hi\" there"}},
        {"\"dup\" {1}\n\"dup\" {2}\n\"<inaccessible>\" {3}\n", {"dup", "dup", "<inaccessible>"}},
        {"\"a&b <c>\"\"x\" trailing\r\n", {"a&b <c>\"\"x"}},
        {"\"\xC3\xA4\xFF\" {1}\n", {"\xC3\xA4\xFF"}},
    };
    for (const auto& [output, expected] : cases)
        EXPECT_EQ(ParseVmNames(output), expected) << output;
}

// The take's last line names the new snapshot; the progress text (on stderr) and the line
// (on stdout) share one pipe, and Windows ends lines with CR LF.
TEST(VmControlTest, TheNewSnapshotsUuidIsReadFromTheTakesOutput) {
    const std::string uuid = "6f1c2a3b-0d4e-4f5a-8b6c-7d8e9f0a1b2c";
    const std::string line = "Snapshot taken. UUID: " + uuid;
    // The UUID line counts only when it begins a line and the rest is exactly one 36-character
    // UUID, kept in its printed case, with an optional CR. Braces, a 37th character, a missing
    // one, an extra space or a short value all fail. The progress text may come before or after
    // it.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {CompleteProgress + "\n" + line + "\n", uuid},
        {CompleteProgress + "\r\n" + line + "\r\n", uuid},
        {CompleteProgress + "\n" + line, uuid},
        // stdout may be flushed before the progress ends up in the pipe.
        {line + "\n" + CompleteProgress + "\n", uuid},
        {CompleteProgress + "\nWARNING: The snapshot folder is almost full\n" + line + "\n", uuid},
        {CompleteProgress + "\n" + line + "\nextra\n", uuid},
        {CompleteProgress + "\nSnapshot taken. UUID: 6F1C2A3B-0D4E-4F5A-8B6C-7D8E9F0A1B2C\n",
         "6F1C2A3B-0D4E-4F5A-8B6C-7D8E9F0A1B2C"},
        // A line that only looks like it does not count; the real one after it does.
        {"note: Snapshot taken. UUID: " + uuid + "\n", std::nullopt},
        {"Snapshot taken. UUID: 6f1c\n" + line + "\n", uuid},
        {"", std::nullopt},
        {CompleteProgress + "\n", std::nullopt},
        {CompleteProgress + "\nSnapshot taken. UUID: \n", std::nullopt},
        {CompleteProgress + "\nSnapshot taken. UUID: {" + uuid + "}\n", std::nullopt},
        {CompleteProgress + "\n" + line + "0\n", std::nullopt},
        {CompleteProgress + "\n" + line.substr(0, line.size() - 1) + "\n", std::nullopt},
        {CompleteProgress + "\nSnapshot taken. UUID:  " + uuid + "\n", std::nullopt},
        // Another language: the sentence is not read (the snapshot list names the snapshot).
        {CompleteProgress + "\nСнимок сделан. UUID: " + uuid + "\n", std::nullopt},
    };
    for (const auto& [output, expected] : cases)
        EXPECT_EQ(ParseTakenSnapshotUuid(output), expected) << output;
}

// VBoxManage announces a delete on stdout and shows its progress on stderr; through the one
// pipe either may come first.
TEST(VmControlTest, ADeleteSucceedsOnlyWithExitCode0AndALineThatBeginsWithTheProgressText) {
    const std::string uuid = "6f1c2a3b-0d4e-4f5a-8b6c-7d8e9f0a1b2c";
    // Builds the line printed on stdout before a delete, holding the snapshot's name and UUID.
    const auto announce = [](const std::string& name, const std::string& id) {
        return "Deleting snapshot '" + name + "' (" + id + ")";
    };
    const std::string noProgress =
        "Delete snapshot command did not output the expected result.\n\nVBoxManage output :\n";
    const std::string exitText =
        "Child process did not exit correctly while deleting a snapshot.\n\nExit code : ";
    const std::string failedMerge =
        announce("s3", uuid) + "\n0%...VBOX_E_INVALID_OBJECT_STATE\nVBoxManage: error: Snapshot "
                               "operation failed\n";
    const std::string unknown =
        "VBoxManage: error: Could not find a snapshot named '" + uuid + "'\n";
    // These are the take's rules with the delete's own texts. A non-zero exit reports the code and
    // the output first. With code 0, the complete progress text must start a line, and the
    // announce line may come before or after it. A name holding a line break or a parenthesized
    // UUID only adds text and does not change the result.
    const std::tuple<std::int32_t, std::string, std::optional<std::string>> cases[] = {
        {0, announce("s3", uuid) + "\n" + CompleteProgress + "\n", std::nullopt},
        {0, announce("s3", uuid) + "\r\n" + CompleteProgress + "\r\n", std::nullopt},
        {0, CompleteProgress + "\n" + announce("s3", uuid) + "\n", std::nullopt},
        {0, CompleteProgress, std::nullopt},
        // Names are printed raw: line breaks and parentheses in them change nothing.
        {0, announce("a (" + uuid + ")\nb", uuid) + "\n" + CompleteProgress + "\n", std::nullopt},
        {1, failedMerge, exitText + "1\nVBoxManage output :\n" + failedMerge},
        {1, unknown, exitText + "1\nVBoxManage output :\n" + unknown},
        {1, announce("s3", uuid) + "\n" + CompleteProgress + "\n",
         exitText + "1\nVBoxManage output :\n" + announce("s3", uuid) + "\n" + CompleteProgress +
             "\n"},
        {0, "", noProgress},
        {0, announce("s3", uuid) + "\n", noProgress + announce("s3", uuid) + "\n"},
        // The progress text counts only at the start of a line, and only when complete.
        {0, announce("s3", uuid) + " " + CompleteProgress + "\n",
         noProgress + announce("s3", uuid) + " " + CompleteProgress + "\n"},
        {0, announce("s3", uuid) + "\n" + CompleteProgress.substr(0, 62) + "\n",
         noProgress + announce("s3", uuid) + "\n" + CompleteProgress.substr(0, 62) + "\n"},
    };
    for (const auto& [exitCode, output, expected] : cases)
        EXPECT_EQ(JudgeSnapshotDelete(exitCode, output), expected) << exitCode << " " << output;
}

// Unlike the take and delete judges, no progress text is needed. Exit code 0 succeeds with any
// output, even empty, and a non-zero code gives the exit text with the code and the output.
TEST(VmControlTest, AMachineListThatExitsNonZeroFailsWithVBoxManagesOwnText) {
    const std::string first =
        "Child process did not exit correctly while getting virtual machine names.";
    EXPECT_EQ(JudgeListVmsRun(0, ""), std::nullopt);
    EXPECT_EQ(JudgeListVmsRun(0, "\"a\" {1}\n"), std::nullopt);
    EXPECT_EQ(JudgeListVmsRun(1, "VBoxManage: error: Failed to create the VirtualBox object!\n"),
              first + "\n\nExit code : 1\nVBoxManage output :\n"
                      "VBoxManage: error: Failed to create the VirtualBox object!\n");
    EXPECT_EQ(JudgeListVmsRun(2, ""), first + "\n\nExit code : 2\nVBoxManage output :\n");
}

// A run's lock goes by the machine's UUID, whichever way the user named the machine.
TEST(FindMachine, ByNameOrUuidInAnyCaseWithOrWithoutBraces) {
    // ParseMachineList skips the leading warning line and reads both LF and CRLF endings; the
    // third machine's name is itself shaped like a UUID.
    const MachineList machines = ParseMachineList(
        "WARNING: a warning line first\n"
        "\"Build Box\" {0a1b2c3d-0000-4000-8000-00000000abcd}\r\n"
        "\"<inaccessible>\" {0a1b2c3d-0000-4000-8000-00000000ffff}\n"
        "\"0a1b2c3d-0000-4000-8000-000000001234\" {0a1b2c3d-0000-4000-8000-000000005678}\n");
    const struct {
        const char* named;
        const char* name;
        const char* uuid;
    } cases[] = {
        {"Build Box", "Build Box", "0a1b2c3d-0000-4000-8000-00000000abcd"},
        {"0A1B2C3D-0000-4000-8000-00000000ABCD", "Build Box",
         "0a1b2c3d-0000-4000-8000-00000000abcd"},
        {"{0a1b2c3d-0000-4000-8000-00000000abcd}", "Build Box",
         "0a1b2c3d-0000-4000-8000-00000000abcd"},
        // A name that looks like a UUID is that machine's name first, as VirtualBox reads it.
        {"0a1b2c3d-0000-4000-8000-000000001234", "0a1b2c3d-0000-4000-8000-000000001234",
         "0a1b2c3d-0000-4000-8000-000000005678"},
    };
    for (const auto& c : cases) {
        // FindMachine tries the exact name before any UUID, so the third machine is found by its
        // name. Otherwise a UUID matches in any letter case, with or without braces, and the
        // result carries the name and the UUID as listed.
        const std::optional<MachineIdentity> found = FindMachine(machines, c.named);
        ASSERT_TRUE(found) << c.named;
        EXPECT_EQ(found->name, c.name);
        EXPECT_EQ(found->uuid, c.uuid);
    }
    // Names match only whole and case-sensitively ("build box", "Build"). The inaccessible entry's
    // UUID is not found either, and an empty string matches nothing.
    for (const char* unknown : {"build box", "Build", "0a1b2c3d-0000-4000-8000-00000000ffff", ""})
        EXPECT_FALSE(FindMachine(machines, unknown)) << unknown;
}

} // namespace
