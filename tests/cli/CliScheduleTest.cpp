// Schedules' runs through the real tarnwick-cli against the stand-in: retention across runs and
// schedules, the machine lock, status and dry runs. The schedules file is written here as
// `schedule add` writes it; the system's jobs are tested in the schedules' own unit tests.

#include "CliFixture.h"
#include "common/Programs.h"
#include "schedule/MachineLock.h"
#include "schedule/Ownership.h"
#include "schedule/SchedulesFile.h"
#include "support/AppDataPath.h"

#include <algorithm>
#include <map>

namespace Tarnwick::Testing {
namespace {

using namespace std::chrono_literals;
namespace Sched = Tarnwick::Schedule;
using ScheduleRecord = Sched::Schedule;

const std::string OtherMachine = "Other Box";

class CliScheduleTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        if (IsSkipped())
            return;
        // Each test starts without schedules.
        ASSERT_FALSE(Sched::UpdateSchedules([](std::vector<ScheduleRecord>& s) {
            s.clear();
            return true;
        }));
        machineUuid = MachineUuid(Machine);
    }

    std::string MachineUuid(const std::string& name) const {
        for (const std::string& line : Lines(standin.Run({"list", "vms"}).out))
            if (line.rfind("\"" + name + "\" {", 0) == 0)
                return line.substr(name.size() + 4, 36);
        return {};
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    ScheduleRecord Add(const std::string& id, const std::string& vm, const std::string& tier,
                       int keep, int count = 1) {
        ScheduleRecord s;
        s.id = id;
        s.vmName = vm;
        s.vmUuid = MachineUuid(vm);
        s.when = {Sched::Calendar::Kind::Daily, 1, 2, 30, Sched::Weekday::Monday, false};
        s.tier = tier;
        s.keep = keep;
        s.count = count;
        s.intervalSeconds = 1;
        s.vboxPath = vbox.Path();
        s.timeoutSeconds = 30;
        s.created = std::time(nullptr);
        EXPECT_FALSE(Sched::UpdateSchedules([&](std::vector<ScheduleRecord>& all) {
            all.push_back(s);
            return true;
        }));
        return s;
    }
    ScheduleRecord Record(const std::string& id) const {
        for (const ScheduleRecord& s : Sched::ReadSchedules().schedules)
            if (s.id == id)
                return s;
        ADD_FAILURE() << "no record of " << id;
        return {};
    }
    std::vector<std::string> Names(const std::string& vm) const {
        std::vector<std::string> names;
        for (const Standin::Snapshot& s : standin.Snapshots(vm))
            names.push_back(s.name);
        return names;
    }
    std::vector<std::string> Deleted() const {
        std::vector<std::string> uuids;
        for (const Standin::Invocation& i : standin.Log())
            if (i.argv.size() == 4 && i.argv[2] == "delete")
                uuids.push_back(i.argv[3]);
        return uuids;
    }

    std::string machineUuid;
};

// Two tiers of one machine and one of another, beside manual snapshots: after many runs each
// tier holds exactly its newest N of its own, and nothing else was ever deleted.
TEST_F(CliScheduleTest, EachTierKeepsItsOwnNewestAndTouchesNothingElse) {
    standin.CreateVm(OtherMachine);
    standin.Fill(Machine, 2, "manual-");
    standin.Fill(OtherMachine, 1, "daily-"); // a manual "daily-1": the same name, not marked
    const ScheduleRecord daily = Add("0000da11", Machine, "daily", 3);
    const ScheduleRecord hourly = Add("00000001", Machine, "hourly", 2, 2);
    const ScheduleRecord other = Add("0000beef", OtherMachine, "daily", 2);
    const std::map<std::string, int> runs{{daily.id, 5}, {hourly.id, 3}, {other.id, 4}};
    for (int round = 0; round < 5; ++round) {
        for (const auto& [id, times] : runs) {
            if (round < times) {
                const ProcessResult run = Cli({"schedule", "run", id});
                ASSERT_EQ(run.exitCode, 0) << id << "\n" << run.out << run.err;
            }
        }
    }

    std::vector<std::string> onMachine = Names(Machine);
    std::sort(onMachine.begin(), onMachine.end());
    EXPECT_EQ(onMachine, (std::vector<std::string>{"daily-3", "daily-4", "daily-5", "hourly-5",
                                                   "hourly-6", "manual-1", "manual-2"}));
    std::vector<std::string> onOther = Names(OtherMachine);
    std::sort(onOther.begin(), onOther.end());
    // The manual daily-1 stays, and the schedule's names never repeated it.
    EXPECT_EQ(onOther, (std::vector<std::string>{"daily-1", "daily-4", "daily-5"}));
    for (const Standin::Snapshot& s : standin.Snapshots(Machine)) {
        if (s.name.rfind("manual-", 0) != 0) {
            EXPECT_NE(s.description.find("[tarnwick-schedule "), std::string::npos) << s.name;
        }
    }
    // 2 + 4 + 2 deletes, each of a snapshot its schedule took.
    EXPECT_EQ(Deleted().size(), 8u);
    EXPECT_EQ(Record(daily.id).lastNumber, 5);
    EXPECT_EQ(Record(hourly.id).lastNumber, 6);
    ASSERT_TRUE(Record(other.id).last);
    EXPECT_EQ(Record(other.id).last->exitCode, 0);
    EXPECT_EQ(Record(other.id).last->result, "1 taken, 1 deleted");
}

// VirtualBox refuses a delete (a failed merge): the old snapshot stays and is reported, the run's
// own snapshot stands, the record says so, and the next run tries the delete again.
TEST_F(CliScheduleTest, ADeleteVirtualBoxRefusesIsLeftReportedAndTriedAgain) {
    const ScheduleRecord daily = Add("0000da11", Machine, "daily", 1);
    ASSERT_EQ(Cli({"schedule", "run", daily.id}).exitCode, 0);
    standin.Set("delete.fail", "1");
    const ProcessResult refused = Cli({"schedule", "run", daily.id});
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_EQ(Names(Machine), (std::vector<std::string>{"daily-1", "daily-2"}));
    const ScheduleRecord afterRefusal = Record(daily.id);
    EXPECT_EQ(afterRefusal.lastNumber, 2);
    ASSERT_TRUE(afterRefusal.last);
    EXPECT_EQ(afterRefusal.last->exitCode, 1);
    EXPECT_NE(afterRefusal.last->result.find("could not delete 1 (daily-1)"), std::string::npos)
        << afterRefusal.last->result;
    EXPECT_NE(ReadErrorLog().find("daily-1 could not be deleted"), std::string::npos);

    standin.Set("delete.fail", "");
    const ProcessResult next = Cli({"schedule", "run", daily.id});
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_EQ(Names(Machine), std::vector<std::string>{"daily-3"});
}

// Another run holds the machine: a run waits its bound, then ends with its own exit code and an
// Error.log entry naming the other run; nothing is taken, and the record says why.
TEST_F(CliScheduleTest, ARunThatFindsTheMachineHeldWaitsThenNamesTheOtherRun) {
    const ScheduleRecord daily = Add("0000da11", Machine, "daily", 3);
    const Sched::MachineLockResult held =
        Sched::AcquireMachineLock(machineUuid, "the test's own run", 0ms);
    ASSERT_TRUE(std::holds_alternative<Sched::MachineLock>(held));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"schedule", "run", daily.id, "--lock-wait", "1"},
          Take({"--count", "1", "--lock-wait", "1"})}) {
        RemoveErrorLog();
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 4) << args[0] << "\n" << run.out << run.err;
        EXPECT_NE(ReadErrorLog().find("It is the test's own run (process "), std::string::npos)
            << ReadErrorLog();
    }
    EXPECT_TRUE(Takes().empty());
    ASSERT_TRUE(Record(daily.id).last);
    EXPECT_EQ(Record(daily.id).last->exitCode, 4);
}

// A run killed as a crash would end it leaves the machine free for the next.
TEST_F(CliScheduleTest, ARunKilledOutrightLeavesTheMachineUnlocked) {
    RunningProgram first({CliPath, "take", "--vm", Machine, "--vbox-path", vbox.Path(), "--count",
                          "3", "--interval", "60", "--no-delay-first"});
    ASSERT_TRUE(WaitForTakes([](const auto& takes) { return takes.size() == 1; }));
    ASSERT_TRUE(first.KillAndWait());
    const ProcessResult next = Cli(Take({"--count", "1", "--lock-wait", "0"}));
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
}

// Two runs on one machine never overlap: the second's snapshots all start after the first's
// series ended.
TEST_F(CliScheduleTest, TwoRunsOnOneMachineNeverOverlap) {
    const ScheduleRecord daily = Add("0000da11", Machine, "daily", 5);
    standin.Set("take.duration_ms", "300");
    RunningProgram first({CliPath, "take", "--vm", Machine, "--vbox-path", vbox.Path(), "--count",
                          "3", "--interval", "1", "--no-delay-first", "--prefix", "s"});
    ASSERT_TRUE(WaitForTakes([](const auto& takes) { return !takes.empty(); }));
    const ProcessResult scheduled = Cli({"schedule", "run", daily.id, "--lock-wait", "60"});
    EXPECT_EQ(scheduled.exitCode, 0) << scheduled.out << scheduled.err;
    long long firstEnded = 0, secondStarted = 0;
    for (const Standin::Invocation& take : Takes()) {
        const std::string& name = take.argv[3];
        if (name.rfind("s", 0) == 0)
            firstEnded = std::max(firstEnded, take.endMs.value_or(0));
        else if (secondStarted == 0)
            secondStarted = take.startMs;
    }
    EXPECT_EQ(Takes().size(), 4u);
    EXPECT_GT(secondStarted, firstEnded);
}

TEST_F(CliScheduleTest, StatusExitCodesFollowTheMonitoringPluginsConvention) {
    EXPECT_EQ(Cli({"status"}).exitCode, 3); // no schedule at all
    const ScheduleRecord daily = Add("0000da11", Machine, "daily", 3);
    const ProcessResult noSnapshotYet = Cli({"status"});
    EXPECT_EQ(noSnapshotYet.exitCode, 0) << noSnapshotYet.out;
    ASSERT_EQ(Cli({"schedule", "run", daily.id}).exitCode, 0);
    std::this_thread::sleep_for(2s);
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* begins;
    } cases[] = {
        {{"status"}, 0, "OK daily 0000da11 (Build Box): newest own snapshot daily-1 is "},
        {{"status", "--warn", "1s"}, 1, "WARNING daily 0000da11"},
        {{"status", "--warn", "1s", "--critical", "1"}, 2, "CRITICAL daily 0000da11"},
        {{"status", "--schedule", "99999999"}, 3, "UNKNOWN no schedule matches"},
        {{"status", "--vm", Machine}, 0, "OK daily"},
        {{"status", "--warn", "soon"}, 3, "UNKNOWN --warn soon"},
    };
    for (const auto& c : cases) {
        const ProcessResult run = Cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_EQ(run.out.rfind(c.begins, 0), 0u) << run.out;
    }
    // A machine VirtualBox no longer lists: unknown, and the worst of all is the exit code.
    Add("0000dead", OtherMachine, "daily", 3);
    const ProcessResult json = Cli({"status", "--json"});
    EXPECT_EQ(json.exitCode, 3) << json.out;
    EXPECT_EQ(json.out.rfind("{\"status\":\"UNKNOWN\",\"exitCode\":3,\"schedules\":[{", 0), 0u)
        << json.out;
    EXPECT_NE(json.out.find("\"newestSnapshot\":\"daily-1\""), std::string::npos) << json.out;
}

// A dry run reads the snapshot list and says what it would do, and takes and deletes nothing.
TEST_F(CliScheduleTest, DryRunsSayWhatTheyWouldDoAndChangeNothing) {
    const ScheduleRecord daily = Add("0000da11", Machine, "daily", 2);
    for (int run = 0; run < 2; ++run)
        ASSERT_EQ(Cli({"schedule", "run", daily.id}).exitCode, 0);
    const std::vector<Standin::Snapshot> before = standin.Snapshots(Machine);
    const std::size_t commandsBefore = standin.Log().size();

    const ProcessResult scheduled = Cli({"schedule", "run", daily.id, "--dry-run"});
    EXPECT_EQ(scheduled.exitCode, 0) << scheduled.err;
    EXPECT_NE(scheduled.out.find("would take daily-3 at about "), std::string::npos)
        << scheduled.out;
    EXPECT_NE(scheduled.out.find("would delete daily-1 {" + before[0].uuid + "}"),
              std::string::npos)
        << scheduled.out;
    EXPECT_EQ(scheduled.out.find("would delete daily-2"), std::string::npos) << scheduled.out;

    const ProcessResult take = Cli(
        Take({"--dry-run", "--count", "3", "--keep", "1", "--prefix", "s", "--interval", "10"}));
    EXPECT_EQ(take.exitCode, 0) << take.err;
    for (const char* line :
         {"would take s1 at about ", "would take s3 at about ",
          "would delete s1 (taken by this series)", "would delete s2 (taken by this series)"})
        EXPECT_NE(take.out.find(line), std::string::npos) << line << "\n" << take.out;

    EXPECT_EQ(standin.Snapshots(Machine).size(), before.size());
    const std::vector<Standin::Invocation> log = standin.Log();
    for (std::size_t at = commandsBefore; at < log.size(); ++at) {
        const std::vector<std::string>& argv = log[at].argv;
        EXPECT_TRUE(argv.size() > 2 && argv[2] == "list") << argv[0];
    }
}

TEST_F(CliScheduleTest, ARunOfAScheduleThatCannotBeReadTakesNothingAndSaysWhy) {
    const ProcessResult unknown = Cli({"schedule", "run", "12345678"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(ReadErrorLog().find("does not record it"), std::string::npos) << ReadErrorLog();

    // VirtualBox's folder gone since the schedule was made: the record says so, for status.
    ScheduleRecord moved = Add("0000f01d", Machine, "daily", 3);
    ASSERT_FALSE(Sched::UpdateSchedules([](std::vector<ScheduleRecord>& all) {
        all.back().vboxPath += "-moved";
        return true;
    }));
    EXPECT_EQ(Cli({"schedule", "run", moved.id}).exitCode, 2);
    ASSERT_TRUE(Record(moved.id).last);
    EXPECT_EQ(Record(moved.id).last->exitCode, 2);
    EXPECT_NE(Record(moved.id).last->result.find("there is no VBoxManage in"), std::string::npos);

    PathString folder;
    ASSERT_TRUE(GetAppDataPath(folder, true, true));
    const std::string file = NarrowPath(folder) + "Schedules.xml";
    WriteFileBytes(file, "<schedules version=\"1\"><schedule id=\"0000da11\"");
    RemoveErrorLog();
    const ProcessResult damaged = Cli({"schedule", "run", "0000da11"});
    EXPECT_EQ(damaged.exitCode, 2);
    EXPECT_NE(ReadErrorLog().find("cannot be used"), std::string::npos) << ReadErrorLog();
    EXPECT_EQ(ReadFileBytes(file), "<schedules version=\"1\"><schedule id=\"0000da11\"");
    EXPECT_TRUE(Takes().empty());
    std::remove(file.c_str());
}

} // namespace
} // namespace Tarnwick::Testing
