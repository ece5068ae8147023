// The systemd user jobs through the systemctl stand-in (SystemdTestSupport.h), with a bound
// socket where the user manager's would be.

#include "SystemdTestSupport.h"
#include "schedule/SystemJobs.h"
#include "schedule/SystemdUnits.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace Tarnwick::Schedule;
using namespace Tarnwick::Testing;

namespace {

using Calls = std::vector<std::string>;

Calendar Daily(int hour, int minute) {
    Calendar when;
    when.kind = Calendar::Kind::Daily;
    when.hour = hour;
    when.minute = minute;
    return when;
}

// What JobFailure says, or "" when nothing was thrown.
template <class Body> std::string FailureOf(Body&& body) {
    try {
        body();
    } catch (const JobFailure& failure) {
        return failure.what();
    }
    return "";
}

class SystemdJobsTest : public ::testing::Test {
protected:
    JobSpec Job(const Calendar& when = Daily(2, 30), const std::string& id = "0123abcd") const {
        // The default program sits in a folder whose name holds a space, and 5400 seconds is the
        // limit that SystemdUnitsTest.cpp expects to see as TimeoutStartSec=5400s.
        return {id, when, folder / "Tarn wick/tarnwick-cli", std::chrono::seconds(5400)};
    }
    std::string UnitPath(const std::string& name) const {
        return systemctl.UnitFolder() + "/" + name;
    }
    // Everything in the unit folder, links into timers.target.wants included.
    std::vector<std::string> UnitFolderEntries() const {
        std::vector<std::string> names;
        // Errors are swallowed, so a unit folder that does not exist gives an empty list rather
        // than a throw. The tests that expect Calls{} after a rollback or a refused install rely
        // on this.
        std::error_code ignored;
        for (auto it =
                 std::filesystem::recursive_directory_iterator(systemctl.UnitFolder(), ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            if (!it->is_directory(ignored))
                names.push_back(it->path().lexically_relative(systemctl.UnitFolder()).string());
        // Sorting makes the comparison with InstalledEntries independent of the order in which the
        // directory is walked.
        std::sort(names.begin(), names.end());
        return names;
    }

    const TempFolder folder;
    const SystemctlStandin systemctl{folder};
    const std::string runtimeFolder = folder / "run";
    const ScopedEnv runtime{"XDG_RUNTIME_DIR", runtimeFolder.c_str()};
    // The optional lets the no-manager tests close the socket with reset(). Closing leaves the
    // socket's file behind, so they also remove the path.
    std::optional<ListeningSocket> manager{std::in_place, runtimeFolder + "/systemd/private"};
    const std::unique_ptr<SystemJobs> jobs = MakeSystemJobs();
};

const std::vector<std::string> InstalledEntries = {"tarnwick-0123abcd.service",
                                                   "tarnwick-0123abcd.timer",
                                                   "timers.target.wants/tarnwick-0123abcd.timer"};

TEST_F(SystemdJobsTest, InstallWritesBothUnitsThenReloadsThenEnablesAndStartsTheTimer) {
    const JobSpec job = Job();
    jobs->Install(job);

    // Install makes exactly two calls, with the reload first, so the manager has read the freshly
    // written unit files before the timer is enabled and started.
    EXPECT_EQ(systemctl.Calls(),
              (Calls{"--user daemon-reload", "--user enable --now tarnwick-0123abcd.timer"}));
    EXPECT_EQ(UnitFolderEntries(), InstalledEntries);
    std::string refusal;
    // The expected text comes from the same unit functions. This test checks where the files land,
    // and SystemdUnitsTest.cpp checks what they say. The dereference relies on the default path
    // being accepted.
    EXPECT_EQ(ReadFileBytes(UnitPath("tarnwick-0123abcd.service")),
              SystemdServiceUnit(job, *ExecStartProgram(job.program, refusal)));
    EXPECT_EQ(ReadFileBytes(UnitPath("tarnwick-0123abcd.timer")), SystemdTimerUnit(job));
    EXPECT_EQ(jobs->Location(), systemctl.UnitFolder());
}

TEST_F(SystemdJobsTest, RemoveDisablesTheTimerLeavesTheServiceRunningDeletesBothAndReloads) {
    jobs->Install(Job());
    jobs->Remove("0123abcd");

    const Calls calls = systemctl.Calls();
    // The first two calls are Install's. The ASSERT stops the test before the slice below could
    // run past a shorter vector.
    ASSERT_EQ(calls.size(), 4u);
    // Remove makes no call that stops the service: it disables the timer with --now, deletes the
    // files, then reloads so the manager drops them.
    EXPECT_EQ(Calls(calls.begin() + 2, calls.end()),
              (Calls{"--user disable --now tarnwick-0123abcd.timer", "--user daemon-reload"}));
    EXPECT_EQ(UnitFolderEntries(), Calls{});
    EXPECT_TRUE(jobs->Installed().empty());
}

TEST_F(SystemdJobsTest, RemovingAJobThatIsNotThereIsNoFailureAndLeavesOthersFilesAlone) {
    // Only another id's bare timer is here, with no marker line and no service, and it was never
    // enabled.
    std::filesystem::create_directories(systemctl.UnitFolder());
    WriteFileBytes(UnitPath("tarnwick-89abcdef.timer"), "[Timer]\nOnCalendar=daily\n");

    EXPECT_EQ(FailureOf([&] { jobs->Remove("0123abcd"); }), "");
    // Remove leaves this look-alike untouched: it throws nothing, makes no systemctl call and
    // keeps the file. The look-alike lacks the marker that SystemdTimerUnit writes.
    EXPECT_EQ(FailureOf([&] { jobs->Remove("89abcdef"); }), "");
    EXPECT_EQ(systemctl.Calls(), Calls{});
    EXPECT_TRUE(FileExists(UnitPath("tarnwick-89abcdef.timer")));
}

// verb is what FailNext arms. step is the command and exit code that the failure text must quote.
struct HalfWayCase {
    const char* verb;
    const char* step;
};

// The stand-in does the step's work before it fails (enable has linked the timer), as systemctl
// does when a start fails after the enable.
TEST_F(SystemdJobsTest, AFailedStepLeavesNothingOfTheNewJobAndSaysWhichStepAndWhatItPrinted) {
    const HalfWayCase cases[] = {
        {"daemon-reload", "`systemctl --user daemon-reload` failed with exit code 3"},
        {"enable", "`systemctl --user enable --now tarnwick-0123abcd.timer` failed with exit "
                   "code 3"},
    };
    // All cases share one fixture. Each starts from the empty folder the previous rollback left,
    // and each armed failure is used up by its own call.
    for (const HalfWayCase& test : cases) {
        systemctl.FailNext(test.verb, 3, "Job failed: the stand-in says no\n");
        const std::string failure = FailureOf([&] { jobs->Install(Job()); });

        EXPECT_NE(failure.find(test.step), std::string::npos) << failure;
        EXPECT_NE(failure.find("Job failed: the stand-in says no"), std::string::npos) << failure;
        EXPECT_EQ(UnitFolderEntries(), Calls{}) << test.verb;
        // The final reload comes after the cleanup, so the manager forgets units that exist no
        // more.
        EXPECT_EQ(systemctl.Calls().back(), "--user daemon-reload") << test.verb;
        EXPECT_TRUE(jobs->Installed().empty()) << test.verb;
    }
}

TEST_F(SystemdJobsTest, AFailedReplacementLeavesTheJobItWasToReplaceAsItWas) {
    jobs->Install(Job());
    const std::string oldService = ReadFileBytes(UnitPath("tarnwick-0123abcd.service"));
    const std::string oldTimer = ReadFileBytes(UnitPath("tarnwick-0123abcd.timer"));

    systemctl.FailNext("enable", 1, "Failed to start tarnwick-0123abcd.timer.\n");
    EXPECT_NE(FailureOf([&] { jobs->Install(Job(Daily(4, 0))); }), "");
    EXPECT_EQ(ReadFileBytes(UnitPath("tarnwick-0123abcd.service")), oldService);
    EXPECT_EQ(ReadFileBytes(UnitPath("tarnwick-0123abcd.timer")), oldTimer);
    // The old files are back byte for byte and the link is still there, so the old job stays
    // enabled.
    EXPECT_EQ(UnitFolderEntries(), InstalledEntries);

    // The armed failure was used up by the call above, so the same replacement now goes through.
    jobs->Install(Job(Daily(4, 0)));
    EXPECT_NE(ReadFileBytes(UnitPath("tarnwick-0123abcd.timer")).find("OnCalendar=*-*-* 04:00:00"),
              std::string::npos);
    // A replacement keeps the job count at one rather than adding an entry.
    EXPECT_EQ(jobs->Installed().size(), 1u);
}

TEST_F(SystemdJobsTest, InstalledListsTarnwicksTimersOnlyEachAskedWhetherEnabled) {
    jobs->Install(Job());
    // An orphan: Tarnwick's timer that no one enabled (its schedule gone, or enabled by hand).
    WriteFileBytes(UnitPath("tarnwick-89abcdef.timer"),
                   SystemdTimerUnit(Job(Daily(1, 0), "89abcdef")));
    // Not Tarnwick's: another timer, a look-alike without the marker, a name that is no id, a
    // marker for another id, a copy.
    WriteFileBytes(UnitPath("other.timer"), SystemdTimerUnit(Job(Daily(1, 0), "00000000")));
    // This file has no marker line. The next files show an id in upper case (not a schedule id), a
    // marker naming another id, and a ".orig" suffix, which is no timer name.
    WriteFileBytes(UnitPath("tarnwick-deadbeef.timer"), "[Timer]\nOnCalendar=daily\n");
    WriteFileBytes(UnitPath("tarnwick-0123ABCD.timer"),
                   SystemdTimerUnit(Job(Daily(1, 0), "0123ABCD")));
    WriteFileBytes(UnitPath("tarnwick-cafebabe.timer"),
                   SystemdTimerUnit(Job(Daily(1, 0), "00000000")));
    WriteFileBytes(UnitPath("tarnwick-0123abcd.timer.orig"), SystemdTimerUnit(Job()));

    std::vector<InstalledJob> installed = jobs->Installed();
    std::sort(installed.begin(), installed.end(),
              [](const InstalledJob& a, const InstalledJob& b) { return a.id < b.id; });
    // Only the enabled job and the orphan, whose marker matches its name, count as Tarnwick's.
    ASSERT_EQ(installed.size(), 2u);
    EXPECT_EQ(installed[0].id, "0123abcd");
    EXPECT_TRUE(installed[0].enabled);
    EXPECT_EQ(installed[1].id, "89abcdef");
    EXPECT_FALSE(installed[1].enabled);

    const Calls calls = systemctl.Calls();
    // Install's two calls are skipped, and the rest is sorted because the test does not fix the
    // order of the questions. There is one is-enabled per accepted timer and none for the rejects.
    Calls asked(calls.begin() + 2, calls.end());
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (Calls{"--user is-enabled --quiet tarnwick-0123abcd.timer",
                            "--user is-enabled --quiet tarnwick-89abcdef.timer"}));
}

enum class NoManager { RuntimeVariableUnset, NoSocket, FileWhereTheSocketWouldBe };

TEST_F(SystemdJobsTest, WithoutAUserManagerInstallWritesNothingAndOffersLingeringOrCron) {
    const std::string socketPath = runtimeFolder + "/systemd/private";
    // The state carries over between cases: the second case's reset socket stays gone in the
    // third. std::filesystem::remove only returns false for a path that is already gone.
    for (const NoManager test : {NoManager::RuntimeVariableUnset, NoManager::NoSocket,
                                 NoManager::FileWhereTheSocketWouldBe}) {
        // Without the variable the socket is not found even where it is.
        std::optional<ScopedEnv> unset;
        if (test == NoManager::RuntimeVariableUnset) {
            // unset lives until the end of the iteration, so later cases see the variable again.
            unset.emplace("XDG_RUNTIME_DIR", nullptr);
        } else {
            manager.reset();
            std::filesystem::remove(socketPath);
            if (test == NoManager::FileWhereTheSocketWouldBe)
                WriteFileBytes(socketPath, "");
        }
        const JobSpec job = Job();
        const std::string failure = FailureOf([&] { jobs->Install(job); });

        EXPECT_NE(failure.find("no systemd user manager"), std::string::npos) << failure;
        EXPECT_NE(failure.find("loginctl enable-linger "), std::string::npos) << failure;
        EXPECT_NE(failure.find("crontab -e"), std::string::npos) << failure;
        // The cron line quotes the program in apostrophes, and "30 2" comes from the default
        // Daily(2, 30).
        EXPECT_NE(failure.find("30 2 * * * '" + job.program + "' schedule run 0123abcd"),
                  std::string::npos)
            << failure;
        // The unit folder is not even created, and systemctl is never called.
        EXPECT_FALSE(FileExists(systemctl.UnitFolder())) << failure;
        EXPECT_EQ(systemctl.Calls(), Calls{}) << failure;
    }
}

TEST_F(SystemdJobsTest, WithoutAUserManagerAUtcScheduleGetsNoCronLine) {
    manager.reset();
    std::filesystem::remove(runtimeFolder + "/systemd/private");
    Calendar utc = Daily(2, 30);
    // Cron runs in local time, so for UTC the message is expected to point at the local time zone
    // and give no crontab line.
    utc.utc = true;
    const std::string failure = FailureOf([&] { jobs->Install(Job(utc)); });

    EXPECT_NE(failure.find("loginctl enable-linger "), std::string::npos) << failure;
    EXPECT_NE(failure.find("local time zone"), std::string::npos) << failure;
    EXPECT_EQ(failure.find("crontab -e"), std::string::npos) << failure;
    EXPECT_EQ(failure.find("schedule run"), std::string::npos) << failure;
}

TEST_F(SystemdJobsTest, AProgramPathAUnitCannotHoldIsRefusedBeforeAnythingIsWritten) {
    JobSpec job = Job();
    // A line break in the path cannot be carried by a unit file. The refusal must come before any
    // file is written or any call is made.
    job.program = folder / "line\nbreak/tarnwick-cli";
    const std::string failure = FailureOf([&] { jobs->Install(job); });

    EXPECT_NE(failure.find("control character"), std::string::npos) << failure;
    EXPECT_FALSE(FileExists(systemctl.UnitFolder()));
    EXPECT_EQ(systemctl.Calls(), Calls{});
}

// The stand-in must refuse what systemctl refuses, or the tests above would pass on calls the
// real one fails.
TEST_F(SystemdJobsTest, TheStandinRefusesWhatSystemctlRefuses) {
    std::filesystem::create_directories(systemctl.UnitFolder());
    WriteFileBytes(UnitPath("tarnwick-0123abcd.timer"), SystemdTimerUnit(Job()));
    const std::string program = systemctl.ProgramPath();
    // is-enabled first: the failed start below leaves its timer enabled, as systemctl's enable
    // does before a start fails.
    const std::pair<const char*, std::vector<std::string>> refused[] = {
        {"is-enabled of a unit not enabled",
         {program, "--user", "is-enabled", "--quiet", "tarnwick-0123abcd.timer"}},
        {"without --user", {program, "daemon-reload"}},
        {"a unit with no file", {program, "--user", "enable", "--now", "tarnwick-89abcdef.timer"}},
        {"a timer whose service has no file",
         {program, "--user", "enable", "--now", "tarnwick-0123abcd.timer"}},
        {"an unknown verb", {program, "--user", "reload-daemon"}},
    };
    for (const auto& [name, argv] : refused)
        EXPECT_NE(RunProgram(argv).exitCode, 0) << name;

    manager.reset();
    std::filesystem::remove(runtimeFolder + "/systemd/private");
    // Once the socket file is gone, even a well-formed call fails.
    EXPECT_NE(RunProgram({program, "--user", "daemon-reload"}).exitCode, 0) << "no manager";
}

} // namespace
