// `tarnwick-cli schedule add|list|remove` end to end on Linux: the real program, the VBoxManage
// stand-in, and the systemctl stand-in (unit/schedule/SystemdTestSupport.h), with a bound socket
// where the user manager's would be. The units it writes are checked by systemd-analyze.

#include "CliFixture.h"
#include "schedule/SchedulesFile.h"
#include "schedule/SystemdUnits.h"
#include "unit/schedule/SystemdTestSupport.h"

#include <filesystem>

namespace Tarnwick::Testing {
namespace {

namespace Sched = Tarnwick::Schedule;

class CliScheduleJobsTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        ASSERT_FALSE(Sched::UpdateSchedules([](std::vector<Sched::Schedule>& s) {
            s.clear();
            return true;
        }));
    }

    std::vector<std::string> Add(std::vector<std::string> when) const {
        std::vector<std::string> args{"schedule", "add",         "--vm",
                                      Machine,    "--vbox-path", vbox.Path()};
        args.insert(args.end(), when.begin(), when.end());
        return args;
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }
    std::vector<std::string> RecordedIds() const {
        std::vector<std::string> ids;
        for (const Sched::Schedule& s : Sched::ReadSchedules().schedules)
            ids.push_back(s.id);
        return ids;
    }
    bool UnitsExist(const std::string& id) const {
        return FileExists(systemctl.UnitFolder() + "/" + Sched::TimerUnitName(id)) &&
               FileExists(systemctl.UnitFolder() + "/" + Sched::ServiceUnitName(id));
    }

    const TempFolder folder;
    const SystemctlStandin systemctl{folder};
    const std::string runtimeFolder = folder / "run";
    const ScopedEnv runtime{"XDG_RUNTIME_DIR", runtimeFolder.c_str()};
    const ListeningSocket manager{runtimeFolder + "/systemd/private"};
};

// Two tiers added, listed, run, checked and removed as a user types them: each step's output,
// the schedules file, the units (clean under systemd-analyze) and systemctl's calls.
TEST_F(CliScheduleJobsTest, AddListRunStatusAndRemoveTwoTiers) {
    const ProcessResult daily = Cli(Add({"--daily", "02:30"}));
    ASSERT_EQ(daily.exitCode, 0) << daily.err;
    const std::vector<std::string> lines = Lines(daily.out);
    ASSERT_EQ(lines.size(), 4u) << daily.out;
    const std::string dailyId = lines[0];
    EXPECT_TRUE(Sched::IsScheduleId(dailyId)) << daily.out;
    for (std::size_t at = 1; at < 4; ++at)
        EXPECT_NE(lines[at].find("T02:30:00"), std::string::npos) << lines[at];
    const ProcessResult weekly = Cli(Add({"--weekly", "sun", "03:15", "--keep", "2"}));
    ASSERT_EQ(weekly.exitCode, 0) << weekly.err;
    const std::string weeklyId = Lines(weekly.out).at(0);
    EXPECT_EQ(RecordedIds(), (std::vector<std::string>{dailyId, weeklyId}));
    EXPECT_EQ(systemctl.Calls(),
              (std::vector<std::string>{
                  "--user daemon-reload", "--user enable --now tarnwick-" + dailyId + ".timer",
                  "--user daemon-reload", "--user enable --now tarnwick-" + weeklyId + ".timer"}));
    // The units name only the program and the id: no machine name, tier or folder.
    const std::string service =
        ReadFileBytes(systemctl.UnitFolder() + "/" + Sched::ServiceUnitName(dailyId));
    EXPECT_NE(service.find("schedule run " + dailyId), std::string::npos) << service;
    EXPECT_EQ(service.find(Machine), std::string::npos) << service;
    EXPECT_EQ(service.find(vbox.Path()), std::string::npos) << service;
    const std::optional<std::string> analyze = FindProgram("systemd-analyze");
    ASSERT_TRUE(analyze) << "systemd-analyze is not installed (Debian: the package systemd)";
    const ProgramRun verify =
        RunProgram({*analyze, "verify", "--user",
                    systemctl.UnitFolder() + "/" + Sched::ServiceUnitName(dailyId),
                    systemctl.UnitFolder() + "/" + Sched::TimerUnitName(dailyId)});
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    EXPECT_EQ(verify.output, "");

    const ProcessResult list = Cli({"schedule", "list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find(dailyId + "  " + Machine + "  daily at 02:30, tier daily, keeps 7"),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find(weeklyId + "  " + Machine +
                            "  weekly on Sunday at 03:15, tier weekly, keeps 2"),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("last run none yet; job enabled"), std::string::npos) << list.out;

    const ProcessResult run = Cli({"schedule", "run", dailyId});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_EQ(standin.Snapshots(Machine).size(), 1u);
    EXPECT_EQ(standin.Snapshots(Machine)[0].name, "daily-1");
    const ProcessResult json = Cli({"schedule", "list", "--json"});
    EXPECT_NE(json.out.find("\"result\":\"1 taken\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"job\":\"enabled\""), std::string::npos) << json.out;
    EXPECT_EQ(Cli({"status", "--schedule", dailyId}).exitCode, 0);

    const ProcessResult removed = Cli({"schedule", "remove", dailyId});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(RecordedIds(), std::vector<std::string>{weeklyId});
    EXPECT_FALSE(UnitsExist(dailyId));
    EXPECT_TRUE(UnitsExist(weeklyId));
    const std::vector<std::string> calls = systemctl.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "--user disable --now tarnwick-" + dailyId + ".timer");
    EXPECT_EQ(calls.back(), "--user daemon-reload");
    // Its snapshot stays.
    EXPECT_EQ(standin.Snapshots(Machine).size(), 1u);
}

// A machine's name reaches no unit: the job names the schedule by its id alone, whatever the
// name holds; the record keeps the name as it is.
TEST_F(CliScheduleJobsTest, AMachineNameWithMarkupQuotesAndPercentReachesNoUnit) {
    const std::string awkward = "Lab & <b>\"Ü\"</b> 100% $HOME; 'x'";
    standin.CreateVm(awkward);
    const ProcessResult add =
        Cli({"schedule", "add", "--vm", awkward, "--vbox-path", vbox.Path(), "--every", "12"});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    const std::string id = Lines(add.out).at(0);
    for (const std::string& unit : {Sched::ServiceUnitName(id), Sched::TimerUnitName(id)}) {
        const std::string text = ReadFileBytes(systemctl.UnitFolder() + "/" + unit);
        for (const char* piece : {"Lab", "&", "<", "\xC3\x9C", "100%", "$HOME", "'"})
            EXPECT_EQ(text.find(piece), std::string::npos) << piece << " in\n" << text;
    }
    ASSERT_EQ(Sched::ReadSchedules().schedules.size(), 1u);
    EXPECT_EQ(Sched::ReadSchedules().schedules[0].vmName, awkward);
    const ProcessResult run = Cli({"schedule", "run", id});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(standin.Snapshots(awkward).size(), 1u);
}

// systemctl refuses half-way: no record, no unit file, no link, the step named.
TEST_F(CliScheduleJobsTest, AJobTheSystemRefusesLeavesNothingHalfMade) {
    systemctl.FailNext("enable", 1, "Failed to enable unit: Access denied");
    const ProcessResult add = Cli(Add({"--every", "6"}));
    EXPECT_EQ(add.exitCode, 1) << add.out << add.err;
    EXPECT_EQ(add.out, "");
    EXPECT_TRUE(RecordedIds().empty());
    // Folders systemctl made (timers.target.wants) may stay empty, as they do with systemd.
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(systemctl.UnitFolder(), ignored)) {
        if (!entry.is_directory(ignored))
            ADD_FAILURE() << "left behind: " << entry.path();
    }
    const std::string log = ReadErrorLog();
    EXPECT_NE(log.find("enable --now"), std::string::npos) << log;
    EXPECT_NE(log.find("Access denied"), std::string::npos) << log;
}

// A job whose record is gone is listed as an orphan, and remove ends it.
TEST_F(CliScheduleJobsTest, AnOrphanedJobIsListedAndRemovable) {
    const ProcessResult add = Cli(Add({"--every", "4"}));
    ASSERT_EQ(add.exitCode, 0) << add.err;
    const std::string id = Lines(add.out).at(0);
    ASSERT_FALSE(Sched::UpdateSchedules([](std::vector<Sched::Schedule>& s) {
        s.clear();
        return true;
    }));
    const ProcessResult list = Cli({"schedule", "list"});
    EXPECT_NE(list.out.find(id + "  orphan job in "), std::string::npos) << list.out;
    const ProcessResult removed = Cli({"schedule", "remove", id});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_FALSE(UnitsExist(id));
    EXPECT_EQ(Cli({"schedule", "remove", id}).exitCode, 2);
}

TEST_F(CliScheduleJobsTest, WhatTheCommandCannotUseIsRefusedBeforeAnythingIsWritten) {
    ASSERT_EQ(Cli(Add({"--daily", "02:30"})).exitCode, 0);
    const std::size_t callsBefore = systemctl.Calls().size();
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {Add({"--daily", "02:30"}), "has a daily schedule already"},
        {Add({"--every", "5"}), "divide a day"},
        {Add({"--daily", "2:30"}), "HH:MM"},
        {Add({"--weekly", "someday", "02:30"}), "day of the week"},
        {Add({"--every", "6", "--tier", "a b"}), "--tier a b"},
        {Add({"--daily", "01:00", "--every", "6"}), "excludes"},
        {{"schedule", "add", "--vm", "No Such Box", "--vbox-path", vbox.Path(), "--daily", "03:00"},
         "knows no machine named \"No Such Box\""},
        {Add({}), "say when"},
        {{"schedule", "remove", "../x"}, "is no schedule id"},
    };
    for (const auto& c : cases) {
        const ProcessResult run = Cli(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.says << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_EQ(RecordedIds().size(), 1u);
    EXPECT_EQ(systemctl.Calls().size(), callsBefore);
}

// Without a user manager (a container, an ssh session without lingering) the error says what to
// do, with the crontab line that would do the same; nothing is written.
TEST_F(CliScheduleJobsTest, WithoutAUserManagerTheErrorSaysWhatToDo) {
    const ScopedEnv noRuntime{"XDG_RUNTIME_DIR", nullptr};
    const ProcessResult add = Cli(Add({"--daily", "02:30"}));
    EXPECT_EQ(add.exitCode, 1);
    const std::string log = ReadErrorLog();
    EXPECT_NE(log.find("loginctl enable-linger"), std::string::npos) << log;
    EXPECT_NE(log.find("30 2 * * * "), std::string::npos) << log;
    EXPECT_TRUE(RecordedIds().empty());
    EXPECT_TRUE(systemctl.Calls().empty());
}

} // namespace
} // namespace Tarnwick::Testing
