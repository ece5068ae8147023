// tarnwick-cli as cron, systemd or a user in an ssh session runs it.

#include "CliFixture.h"
#include "config/AppConfig.h"
#include "config/SettingDefaults.h"
#include "config/SettingKeys.h"
#include "config/SettingsWriter.h"
#include "support/AppDataPath.h"
#include "support/ProcessAccount.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>

namespace Tarnwick::Testing {
namespace {

using namespace std::chrono_literals;

TEST_F(CliTest, ASeriesTakesEachSnapshotInOrderAnIntervalAfterTheLastEnded) {
    const ProcessResult run =
        Cli(Take({"--count", "3", "--interval", "1", "--prefix", "nightly-"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("3 snapshots were taken at intervals of 1 seconds."), std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "");

    const auto snapshots = standin.Snapshots(Machine);
    ASSERT_EQ(snapshots.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(snapshots[static_cast<std::size_t>(i)].name, "nightly-" + std::to_string(i + 1));
    const auto takes = Takes();
    ASSERT_EQ(takes.size(), 3u);
    for (std::size_t i = 1; i < takes.size(); ++i) {
        ASSERT_TRUE(takes[i - 1].endMs);
        // The interval runs from the end of one take to the start of the next.
        const long long gap = takes[i].startMs - *takes[i - 1].endMs;
        EXPECT_GE(gap, 950) << "take " << i + 1;
        EXPECT_LT(gap, 2500) << "take " << i + 1;
    }
    EXPECT_TRUE(LoggedErrors().empty());
}

TEST_F(CliTest, OutsideATerminalEveryEventIsOneLineWithItsTime) {
    const ProcessResult run = Cli(Take({"--count", "1", "--prefix", "p"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::size_t lines = 0;
    for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos;
         start = end + 1, ++lines) {
        const std::string line = run.out.substr(start, end - start);
        // 2026-12-16T18:05:01+01:00 ...
        ASSERT_GE(line.size(), 26u) << line;
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line[10], 'T');
        EXPECT_TRUE(line[19] == '+' || line[19] == '-') << line;
        EXPECT_EQ(line[22], ':');
        EXPECT_EQ(line[25], ' ');
        EXPECT_EQ(line.find('\r'), std::string::npos) << "no live-line control characters";
    }
    EXPECT_EQ(lines, 4u) << run.out; // started, taking, took, summary
}

TEST_F(CliTest, DelayFirstMakesTheFirstTakeWaitOneInterval) {
    const auto before = std::chrono::system_clock::now();
    const ProcessResult run = Cli(Take({"--count", "1", "--interval", "2", "--delay-first"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto takes = Takes();
    ASSERT_EQ(takes.size(), 1u);
    const long long startedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count();
    EXPECT_GE(takes[0].startMs - startedMs, 1900);
}

TEST_F(CliTest, AFailedTakeEndsTheSeriesWithExitCode1ItsReasonAndALogEntry) {
    standin.Set("take.exit_code", "1");
    const ProcessResult run = Cli(Take({"--count", "3", "--interval", "1"}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("error 56: Child process did not exit correctly while taking a "
                           "snapshot.\n\nExit code : 1\nVBoxManage output :\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("0 out of 3 snapshots were taken at intervals of 1 seconds."),
              std::string::npos)
        << run.out;
    EXPECT_EQ(Takes().size(), 1u) << "no retry, no further take";
    const auto logged = LoggedErrors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].id, 56);
    EXPECT_EQ(
        logged[0].message.rfind("Child process did not exit correctly while taking a snapshot.", 0),
        0u);
}

// The help text with every run of spaces and line breaks as one space, so that a check does not
// depend on where a line was wrapped.
std::string Flattened(const std::string& text) {
    std::istringstream words(text);
    std::string flat;
    for (std::string word; words >> word;)
        flat += (flat.empty() ? "" : " ") + word;
    return flat;
}

TEST_F(CliTest, HelpShowsUsageOptionsWithTheirDefaultsExamplesAndExitCodes) {
    const std::string count = std::to_string(AppConfig::DefaultNumSnaps);
    const std::string interval = std::to_string(AppConfig::DefaultSnapsInterval);
    const std::string timeout = std::to_string(AppConfig::DefaultSnapsTimeout);
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> says;
        std::vector<int> exitCodes;
    } cases[] = {
        {{"--help"},
         {"Usage: tarnwick-cli take --vm NAME [options]", "tarnwick-cli list-vms [options]",
          "Commands: take Take a series of snapshots", "list-vms List the machines",
          "-h, --help Show this help and exit", "--version Show the version and exit",
          "Values left out come from the settings the Tarnwick window saves",
          "Examples: tarnwick-cli take --vm \"Build Box\" --count 24 --interval 3600 --keep 6",
          "tarnwick-cli list-vms --vbox-path /usr/bin"},
         {0, 1, 2, 3, 4, 130, 143}},
        {{"take", "--help"},
         {"Usage: tarnwick-cli take --vm NAME [options]",
          "--vm NAME The machine, by name or UUID (required)",
          "--count N Number of snapshots, 1 to 500 (default: " + count + ")",
          "--interval SECONDS Seconds from the end of one snapshot to the start of the next, 1 "
          "to 36000 (default: " +
              interval + ")",
          "--prefix TEXT Snapshot name prefix; the snapshot's number follows it (default: \"" +
              AppConfig::DefaultSnapsPrefix + "\")",
          "--timeout SECONDS Seconds one VBoxManage command may take, 10 to 600 (default: " +
              timeout + ")",
          "--delay-first, --no-delay-first Whether the first snapshot waits one interval too "
          "(default: --no-delay-first)",
          "--keep K Keep only the newest K snapshots of this series, 1 to 250 (default: every "
          "snapshot is kept)",
          "--keep-all Keep every snapshot of this series, even when the settings keep only the "
          "newest (not with --keep)",
          "--vbox-path DIR The folder that holds VBoxManage (default: " +
              AppConfig::DefaultVboxPath() + ")",
          "Values left out come from the settings the Tarnwick window saves",
          "tarnwick-cli take --vm \"Build Box\" --count 24",
          "--dry-run Print the names, times and deletions the series would make",
          "--lock-wait SECONDS Seconds to wait while another Tarnwick run holds the machine, 0 "
          "to 86400 (default: 300)"},
         {0, 1, 2, 3, 4, 130, 143}},
        {{"schedule", "add", "--help"},
         {"Usage: tarnwick-cli schedule add --vm NAME WHEN [options]",
          "WHEN is --every HOURS, --daily HH:MM or --weekly DAY HH:MM.",
          "--keep N Keep the newest N of the schedule's own snapshots, 1 to 250 (default: 24 "
          "hourly, 7 daily, 4 weekly)",
          "Prints the new schedule's id alone on its first line",
          "Examples: tarnwick-cli schedule add --vm \"Build Box\" --daily 02:30"},
         {0, 1, 2}},
        {{"schedule", "run", "--help"},
         {"Usage: tarnwick-cli schedule run ID [--dry-run]",
          "deletes its own oldest beyond those it keeps; never another snapshot"},
         {0, 1, 2, 3, 4, 130, 143}},
        {{"status", "--help"},
         {"Usage: tarnwick-cli status [--vm NAME] [--schedule ID] [options]",
          "0 ok, 1 warning, 2 critical, 3 unknown"},
         {}},
        {{"list-vms", "-h"},
         {"Usage: tarnwick-cli list-vms [options]",
          "--vbox-path DIR The folder that holds VBoxManage (default: " +
              AppConfig::DefaultVboxPath() + ")",
          "--timeout SECONDS Seconds VBoxManage may take, 10 to 600 (default: " + timeout + ")",
          "Examples: tarnwick-cli list-vms --vbox-path /usr/bin"},
         {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const ProcessResult run = Cli(c.args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        const std::string flat = Flattened(run.out);
        for (const std::string& says : c.says)
            EXPECT_NE(flat.find(says), std::string::npos) << says << "\n" << run.out;
        // Exactly the exit codes the command can end with, each one with its meaning.
        const std::string codes = run.out.substr(run.out.find("\nExit codes:\n"));
        std::vector<int> listed;
        std::istringstream lines(codes);
        for (std::string line; std::getline(lines, line);)
            if (line.size() > 2 && line[2] >= '0' && line[2] <= '9')
                listed.push_back(std::stoi(line.substr(2)));
        EXPECT_EQ(listed, c.exitCodes) << codes;
        // None of the generic layout's notation.
        for (const char* artefact :
             {"{", "}", "Excludes", "Needs", "REQUIRED", "INT", "TEXT:", "[1 - ", ",--"})
            EXPECT_EQ(run.out.find(artefact), std::string::npos) << artefact << "\n" << run.out;
        // Fits an 80-column terminal.
        std::istringstream text(run.out);
        for (std::string line; std::getline(text, line);)
            EXPECT_LE(line.size(), 79u) << line;
    }
    EXPECT_TRUE(Takes().empty());
}

TEST_F(CliTest, TheErrorThatEndsASeriesComesBeforeItsSummary) {
    const struct {
        const char* what;
        std::function<void()> prepare;
        std::vector<std::string> args;
        const char* error;
        const char* summary;
    } cases[] = {
        {"an unknown machine: the series never starts",
         [] {},
         {"take", "--vm", "No Such Box", "--vbox-path", vbox.Path(), "--count", "2"},
         "Could not find a registered machine named 'No Such Box'",
         "The series did not start: no snapshots were taken."},
        {"a failed delete after two takes", [this] { standin.Set("delete.fail", "1"); },
         Take({"--count", "3", "--interval", "1", "--keep", "1"}),
         "has more than one child hard disk", "2 out of 3 snapshots were taken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standin.Reset();
        standin.CreateVm(Machine);
        c.prepare();
        const ProcessResult run = CliMerged(c.args);
        EXPECT_EQ(run.exitCode, 1);
        const std::size_t error = run.out.find(c.error);
        const std::size_t summary = run.out.find(c.summary);
        ASSERT_NE(error, std::string::npos) << run.out;
        ASSERT_NE(summary, std::string::npos) << run.out;
        EXPECT_LT(error, summary) << run.out;
        EXPECT_EQ(run.out.find(" out of 2 snapshots"), std::string::npos) << run.out;
    }
}

TEST_F(CliTest, BadOptionsAreRefusedWithExitCode2AndAMessageNamingThem) {
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {Take({"--count", "0"}), "--count"},
        {Take({"--count", "501"}), "--count"},
        {Take({"--count", "three"}), "--count"},
        {Take({"--interval", "0"}), "--interval"},
        {Take({"--interval", "36001"}), "--interval"},
        {Take({"--timeout", "9"}), "--timeout"},
        {Take({"--timeout", "601"}), "--timeout"},
        {Take({"--keep", "0"}), "--keep"},
        {Take({"--keep", "251"}), "--keep"},
        {Take({"--keep", "2", "--keep-all"}), "--keep"},
        {Take({"--no-such-option"}), "--no-such-option"},
        {{"take", "--count", "2"}, "--vm"},
        {{}, "subcommand"},
        {{"snapshot"}, "subcommand"},
    };
    for (const auto& c : cases) {
        const ProcessResult run = Cli(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.named;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    }
    EXPECT_TRUE(Takes().empty());
}

TEST_F(CliTest, AFolderWithoutVBoxManageIsAUsageError) {
    TempFolder empty;
    const ProcessResult run =
        Cli({"take", "--vm", Machine, "--vbox-path", empty.Path(), "--count", "1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(empty.Path()), std::string::npos) << run.err;
}

TEST_F(CliTest, ASeriesThatWouldPassTheDepthLimitDoesNotStart) {
    standin.Fill(Machine, 248, "old");
    const ProcessResult run = Cli(Take({"--count", "5", "--interval", "1"}));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("the machine holds 248 nested snapshots and VirtualBox allows 2 more"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("--keep"), std::string::npos) << run.err;
    EXPECT_TRUE(Takes().empty());

    // Keeping only the newest one holds the chain at 248 + 2.
    const ProcessResult kept = Cli(Take({"--count", "3", "--interval", "1", "--keep", "1"}));
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_EQ(standin.Snapshots(Machine).size(), 249u);
}

TEST_F(CliTest, KeepNewestDeletesOnlyTheSeriesOwnOlderSnapshots) {
    standin.Fill(Machine, 2, "before");
    const ProcessResult run =
        Cli(Take({"--count", "4", "--interval", "1", "--keep", "2", "--prefix", "s"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& snapshot : standin.Snapshots(Machine))
        names.push_back(snapshot.name);
    EXPECT_EQ(names, (std::vector<std::string>{"before1", "before2", "s3", "s4"}));
}

// Real installations print warnings before every command's output and their messages in
// VirtualBox's UI language; the series starts on a machine without snapshots all the same and
// keeps exactly its newest.
TEST_F(CliTest, UnderWarningsAndAnotherLanguageASeriesKeepsExactlyItsNewest) {
    const std::vector<std::pair<std::string, std::string>> settings[] = {
        {{"output.warnings", "both"}},
        {{"output.language", "ru"}},
        {{"output.warnings", "user"}, {"output.language", "ru"}},
    };
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.front().first + " " + setting.front().second);
        standin.Reset();
        standin.CreateVm(Machine);
        for (const auto& [key, value] : setting)
            standin.Set(key, value);
        const ProcessResult run =
            Cli(Take({"--count", "4", "--interval", "1", "--keep", "2", "--prefix", "s"}));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<Standin::Snapshot> left = standin.Snapshots(Machine);
        ASSERT_EQ(left.size(), 2u);
        EXPECT_EQ(left[0].name, "s3");
        EXPECT_EQ(left[1].name, "s4");
        // Each deleted UUID was one the series took; the two left are named as taken.
        std::vector<std::string> deleted;
        for (const Standin::Invocation& invocation : standin.Log()) {
            if (invocation.argv.size() == 4 && invocation.argv[2] == "delete")
                deleted.push_back(invocation.argv[3]);
        }
        EXPECT_EQ(deleted.size(), 2u);
        for (const Standin::Snapshot& snapshot : left) {
            EXPECT_NE(run.out.find(snapshot.uuid), std::string::npos) << run.out;
            EXPECT_EQ(std::count(deleted.begin(), deleted.end(), snapshot.uuid), 0);
        }
        for (const std::string& uuid : deleted)
            EXPECT_NE(run.out.find(uuid), std::string::npos) << run.out;
    }
}

// "<inaccessible>" is VirtualBox's placeholder for a machine whose settings it cannot read, not
// a name a take could use: standard output keeps to usable names, a note goes to standard error.
TEST_F(CliTest, ListVmsLeavesOutMachinesVirtualBoxCannotReadWithANote) {
    const std::string broken = standin.CreateVm("Broken");
    standin.CreateVm("Other");
    standin.Set("machine.inaccessible", "Broken");
    standin.Set("output.warnings", "both");
    const ProcessResult run = Cli({"list-vms", "--vbox-path", vbox.Path()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, Machine + "\nOther\n");
    EXPECT_EQ(run.err, "tarnwick-cli: VirtualBox cannot read the settings of the machine {" +
                           broken + "}; it is left out\n");
}

// A name beyond ASCII travels as the program's narrow text: UTF-8 on POSIX, the ANSI code page
// on Windows, where the stand-in (as VBoxManage.exe writing to a pipe) prints it in that code
// page too. Its messages in Russian may lose their letters there; nothing depends on them.
TEST_F(CliTest, ANonAsciiMachineNameWorksEndToEnd) {
    const std::string name =
        OnWindows ? ToAnsiCodePage(L"Gr\u00FC\u00DFe B\u00F6x") : "Gr\u00FC\u00DFe B\u00F6x";
    if (name.find('?') != std::string::npos)
        GTEST_SKIP() << "the ANSI code page " << AnsiCodePage() << " lacks the name's letters";
    standin.CreateVm(name);
    standin.Set("output.language", "ru");
    standin.Set("output.warnings", "user");
    const ProcessResult list = Cli({"list-vms", "--vbox-path", vbox.Path()});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out, Machine + "\n" + name + "\n");
    const std::vector<std::string> take = {
        "take",       "--vm", name,     "--vbox-path", vbox.Path(), "--count", "3",
        "--interval", "1",    "--keep", "1",           "--prefix",  "s"};
    const ProcessResult run = Cli(take);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Standin::Snapshot> left = standin.Snapshots(name);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "s3");
    EXPECT_TRUE(standin.Snapshots(Machine).empty());
}

TEST_F(CliTest, ListVmsPrintsEveryNameAsItIs) {
    standin.CreateVm("Name \"quoted\"");
    standin.CreateVm("two  spaces ");
    const ProcessResult run = Cli({"list-vms", "--vbox-path", vbox.Path()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, Machine + "\nName \"quoted\"\ntwo  spaces \n");
}

// VirtualBox keeps each user's machines apart: an empty list, and a series whose machine
// VirtualBox does not find before anything was taken, say so when tarnwick-cli runs as another
// account than the one signed in. The test sets that up where it can (root without a login uid:
// sudo's SUDO_USER names the user signed in); under Wine, whose token claims elevation for every
// program, nothing may be said.
TEST_F(CliTest, AnEmptyListOrAMachineNotFoundNamesTheOtherAccountItRunsAs) {
    const ScopedEnv noSudo("SUDO_USER", nullptr);
    const ProcessAccount account = CurrentProcessAccount();
    const bool sudoTells = !OnWindows && account.user == "root" && !account.sessionUser;
    if (!sudoTells && !UnderWine())
        GTEST_SKIP() << "the test cannot tell here which account the user signed in with";
    const std::string note = sudoTells
                                 ? "tarnwick-cli: Tarnwick runs as root, but VirtualBox keeps "
                                   "each user's machines apart and alice is signed in here: "
                                   "start Tarnwick as alice, not with sudo or su.\n"
                                 : "";
    const ScopedEnv sudo("SUDO_USER", sudoTells ? "alice" : nullptr);
    const auto noted = [&](const std::string& err) {
        return !note.empty() && err.size() >= note.size() &&
               err.compare(err.size() - note.size(), note.size(), note) == 0;
    };

    TempFolder emptyFolder;
    const Standin noMachines(emptyFolder.Path());
    const ProcessResult empty = Cli({"list-vms", "--vbox-path", emptyFolder.Path()});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, note);

    // Machines listed: nothing to explain.
    const ProcessResult listed = Cli({"list-vms", "--vbox-path", vbox.Path()});
    EXPECT_EQ(listed.out, Machine + "\n");
    EXPECT_EQ(listed.err, "");

    const ProcessResult unknown = Cli({"take", "--vm", "Not here", "--vbox-path", vbox.Path()});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("Could not find a registered machine named 'Not here'"),
              std::string::npos)
        << unknown.err;
    EXPECT_EQ(noted(unknown.err), sudoTells) << unknown.err;
    EXPECT_EQ(unknown.err.find("VirtualBox keeps"), unknown.err.rfind("VirtualBox keeps"));

    // A take that fails for another reason says nothing of accounts.
    standin.Set("take.exit_code", "1");
    const ProcessResult failed = Cli(Take({"--count", "1"}));
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err.find("VirtualBox keeps"), std::string::npos) << failed.err;
}

// On Windows the built-in folder is where VirtualBox's installer says it installed: without a
// settings file or --vbox-path, list-vms reads the machines there, and the help names it.
TEST_F(CliTest, WithoutSettingsTheFolderVirtualBoxsInstallerRecordedIsTheDefault) {
    if (!OnWindows)
        GTEST_SKIP() << "VirtualBox's installer records its folder on Windows only";
    const ScopedEnv installed("VBOX_MSI_INSTALL_PATH", (vbox.Path() + "\\").c_str());
    const ProcessResult list = Cli({"list-vms"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out, Machine + "\n");
    const ProcessResult help = Cli({"list-vms", "--help"});
    EXPECT_NE(Flattened(help.out).find("(default: " + vbox.Path() + ")"), std::string::npos)
        << help.out;
}

TEST_F(CliTest, ValuesLeftOutComeFromTheSettingsFileWhichStaysUntouched) {
    // Settings as the window saves them.
    AppConfig::AppConfig saved;
    saved.SetAppVersion();
    saved.SetConfigVersion();
    saved.SetNumSnaps(2);
    saved.SetSnapsInterval(1);
    saved.SetSnapsTimeout(30);
    saved.SetVboxPath(vbox.Path());
    saved.SetSnapsPrefix("saved-");
    ASSERT_TRUE(AppConfig::WriteNewAppConfig(&saved));
    PathString settingsPath;
    ASSERT_TRUE(GetAppDataPath(settingsPath, false, false));
    settingsPath += AppConfig::ConfigFileName;
    const std::string before = ReadFileBytes(NarrowPath(settingsPath));

    const ProcessResult run = Cli({"take", "--vm", Machine});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& snapshot : standin.Snapshots(Machine))
        names.push_back(snapshot.name);
    EXPECT_EQ(names, (std::vector<std::string>{"saved-1", "saved-2"}));
    EXPECT_EQ(ReadFileBytes(NarrowPath(settingsPath)), before);
}

TEST_F(CliTest, KeepOnlyTheNewestFromTheSettingsAppliesUnlessTheCommandLineSaysOtherwise) {
    AppConfig::AppConfig saved;
    saved.SetAppVersion();
    saved.SetConfigVersion();
    saved.SetIsKeepNewest(true);
    saved.SetKeepNewest(2);
    ASSERT_TRUE(AppConfig::WriteNewAppConfig(&saved));
    const auto seriesNames = [this] {
        std::vector<std::string> names;
        for (const auto& snapshot : standin.Snapshots(Machine))
            names.push_back(snapshot.name);
        return names;
    };
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> left;
    } cases[] = {
        {{"--prefix", "saved"}, {"saved3", "saved4"}},
        {{"--prefix", "one", "--keep", "1"}, {"saved3", "saved4", "one4"}},
        {{"--prefix", "all", "--keep-all"},
         {"saved3", "saved4", "one4", "all1", "all2", "all3", "all4"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> options{"--count", "4", "--interval", "1"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const ProcessResult run = Cli(Take(options));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(seriesNames(), c.left) << c.options[1];
    }
}

// Every value `take` can take from the settings file, given as options.
const std::vector<std::string> EveryValue{"--count",   "1",      "--interval",       "1",
                                          "--prefix",  "given-", "--no-delay-first", "--keep-all",
                                          "--timeout", "30"};

TEST_F(CliTest, ASettingsFileThatCannotBeReadIsAnErrorNamingItUnlessEveryValueIsGiven) {
    PathString settingsPath;
    ASSERT_TRUE(GetAppDataPath(settingsPath, true, false));
    const std::string path = NarrowPath(settingsPath + AppConfig::ConfigFileName);
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"damaged", [&] { WriteFileBytes(path, "<tarnwick><settings/></tarnwick>"); }},
        // Not taken for a missing file: that would start a series of the built-in values.
        {"a folder in its place", [&] { std::filesystem::create_directory(path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        standin.Reset();
        standin.CreateVm(Machine);
        RemoveErrorLog();
        c.make();

        const ProcessResult refused = Cli(Take({"--count", "1"}));
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find("the settings file \"" + path + "\" cannot be read"),
                  std::string::npos)
            << refused.err;
        const auto logged = LoggedErrors();
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.back().id, 25);
        EXPECT_TRUE(Takes().empty());

        const ProcessResult ran = Cli(Take(EveryValue));
        EXPECT_EQ(ran.exitCode, 0) << ran.err;
        EXPECT_NE(ran.err.find("warning: the settings file \"" + path + "\" cannot be read"),
                  std::string::npos)
            << ran.err;
        ASSERT_EQ(standin.Snapshots(Machine).size(), 1u);
        EXPECT_EQ(standin.Snapshots(Machine)[0].name, "given-1");

        // list-vms needs a folder; its time-out has a built-in value.
        EXPECT_EQ(Cli({"list-vms"}).exitCode, 2);
        const ProcessResult listed = Cli({"list-vms", "--vbox-path", vbox.Path()});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_EQ(listed.out, Machine + "\n");
    }
    std::filesystem::remove_all(path);
}

TEST_F(CliTest, NumbersAreDecimal) {
    const struct {
        const char* count;
        const char* refusal; // none: taken as `taken` snapshots
        std::size_t taken;
    } cases[] = {
        {"2", nullptr, 2},
        {"02", nullptr, 2},
        {"+2", nullptr, 2},
        {"010", nullptr, 10},
        {"0x3", "--count: 0x3 is not a number", 0},
        {"3.0", "--count: 3.0 is not a number", 0},
        {"abc", "--count: abc is not a number", 0},
        {"0", "--count: 0 is not in range 1 to 500", 0},
        {"-1", "--count: -1 is not in range 1 to 500", 0},
        {"501", "--count: 501 is not in range 1 to 500", 0},
        {"99999999999999999999", "--count: 99999999999999999999 is not in range 1 to 500", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        standin.Reset();
        standin.CreateVm(Machine);
        const ProcessResult run =
            Cli(Take({"--count", c.count, "--interval", "1", "--timeout", "010"}));
        if (c.refusal) {
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.err;
        }
        EXPECT_EQ(Takes().size(), c.taken);
    }
    // "08" is no bad octal number either.
    const ProcessResult keep = Cli(Take({"--count", "1", "--interval", "1", "--keep", "08"}));
    EXPECT_EQ(keep.exitCode, 0) << keep.err;
    // The other number options are read alike.
    for (const char* option : {"--interval", "--timeout", "--keep"}) {
        const ProcessResult run = Cli(Take({option, "0x10"}));
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(std::string(option) + ": 0x10 is not a number"), std::string::npos)
            << run.err;
    }
}

TEST_F(CliTest, UsageMessagesNameWhatIsWrongInTheOrderGiven) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {Take({"one", "two", "three"}), "The following arguments were not expected: one two three"},
        {{"take", "first", "--vm", Machine, "second"},
         "The following arguments were not expected: first second"},
        {{"snap", "--vm", Machine}, "\"snap\" is not a subcommand"},
    };
    for (const auto& c : cases) {
        const ProcessResult run = Cli(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_TRUE(Takes().empty());
}

// The runner's failure text names the time-out it waited.
TEST_F(CliTest, ListVmsWaitsTheTimeOutOfTheSettingsOrOfTheCommandLine) {
    standin.Set("list.hang", "1");
    AppConfig::AppConfig saved;
    saved.SetAppVersion();
    saved.SetConfigVersion();
    saved.SetSnapsTimeout(11);
    saved.SetVboxPath(vbox.Path());
    ASSERT_TRUE(AppConfig::WriteNewAppConfig(&saved));
    const struct {
        std::vector<std::string> args;
        const char* waited;
    } cases[] = {
        {{"list-vms"}, "within 11 seconds"},
        {{"list-vms", "--timeout", "12"}, "within 12 seconds"},
    };
    for (const auto& c : cases) {
        const ProcessResult run = Cli(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.waited), std::string::npos) << run.err;
    }
    standin.EndHangingInvocations();
}

} // namespace
} // namespace Tarnwick::Testing
