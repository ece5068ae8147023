// The snapshot commands of a series run against the VBoxManage stand-in, as a worker (off the
// UI thread: the failure text travels) and as the UI thread (reported under the operation's
// ID).

#include "vm/SnapshotOperations.h"

#include "common/ChildTool.h"
#include "common/ErrorLog.h"
#include "common/ReportingTest.h"
#include "common/Standin.h"
#include "common/TempFolder.h"
#include "common/TestPlatform.h"
#include "vm/SnapshotDepthLimit.h"
#include "vm/VBoxManageRuns.h"
#include "vm/VmControl.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

constexpr std::int32_t TimeoutSeconds = 30;

class SnapshotOperationsTest : public ReportingTest {
protected:
    std::optional<Vm::SnapshotTree> Read(const std::string& vm) const {
        return Vm::ReadSnapshotTree(folder.Path(), vm, TimeoutSeconds);
    }
    std::optional<std::string> Take(const std::string& vm, const std::string& prefix,
                                    std::int32_t number) const {
        return Vm::TakeSnapshot(folder.Path(), vm, prefix, number, TimeoutSeconds);
    }
    bool Delete(const std::string& vm, const std::string& uuid) const {
        return Vm::DeleteSnapshot(folder.Path(), vm, uuid, TimeoutSeconds);
    }
    std::int32_t Depth(const std::string& vm) const {
        const auto tree = Read(vm);
        EXPECT_TRUE(tree.has_value());
        return tree ? tree->CurrentDepth() : -1;
    }
    std::vector<std::string> Names(const std::string& vm) const {
        std::vector<std::string> names;
        for (const auto& snapshot : standin.Snapshots(vm))
            names.push_back(snapshot.name);
        return names;
    }

    TempFolder folder;
    Standin standin{folder.Path()};
};

TEST_F(SnapshotOperationsTest, TakeReadAndDeleteWorkOnTheSnapshotsVirtualBoxHolds) {
    standin.CreateVm("Build Box");
    const auto empty = Read("Build Box");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->snapshots.empty());
    EXPECT_EQ(empty->CurrentDepth(), 0);

    std::vector<std::string> uuids;
    for (std::int32_t n = 1; n <= 3; ++n) {
        const auto uuid = Take("Build Box", "Snapshot_", n);
        ASSERT_TRUE(uuid.has_value());
        uuids.push_back(*uuid);
    }
    const auto snapshots = standin.Snapshots("Build Box");
    ASSERT_EQ(snapshots.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(snapshots[i].uuid, uuids[i]);

    const auto tree = Read("Build Box");
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->CurrentDepth(), 3);
    ASSERT_EQ(tree->snapshots.size(), 3u);
    EXPECT_EQ(tree->snapshots[2].name, "Snapshot_3");
    EXPECT_EQ(tree->snapshots[2].uuid, uuids[2]);

    // The middle one goes; its child moves up.
    EXPECT_TRUE(Delete("Build Box", uuids[1]));
    EXPECT_EQ(Names("Build Box"), (std::vector<std::string>{"Snapshot_1", "Snapshot_3"}));
    EXPECT_EQ(Depth("Build Box"), 2);

    std::vector<std::vector<std::string>> argvs;
    for (const auto& invocation : standin.Log())
        argvs.push_back(invocation.argv);
    const std::vector<std::string> list = {"snapshot", "Build Box", "list", "--machinereadable"};
    const auto take = [](const char* name) {
        return std::vector<std::string>{"snapshot", "Build Box", "take", name, "--pause"};
    };
    EXPECT_EQ(argvs, (std::vector<std::vector<std::string>>{
                         {"createvm", "--name", "Build Box", "--register"},
                         list,
                         // No listing: showvminfo tells a machine without snapshots from a failure.
                         {"showvminfo", "Build Box", "--machinereadable"},
                         take("Snapshot_1"),
                         take("Snapshot_2"),
                         take("Snapshot_3"),
                         list,
                         {"snapshot", "Build Box", "delete", uuids[1]},
                         list}));
}

// Real installations print warnings before every command's output and their messages in
// VirtualBox's UI language: a series keeping 2 counts, names and deletes the same snapshots.
TEST_F(SnapshotOperationsTest, WarningsAndTranslatedMessagesChangeNothingInASeries) {
    const std::pair<const char*, const char*> settings[] = {
        {"output.warnings", "both"}, {"output.language", "ru"}, {"output.warnings", "user"}};
    for (const auto& [key, value] : settings) {
        SCOPED_TRACE(std::string(key) + " " + value);
        standin.Reset();
        standin.CreateVm("Build Box");
        standin.Set(key, value);
        EXPECT_EQ(Depth("Build Box"), 0);
        std::vector<std::string> taken;
        for (std::int32_t n = 1; n <= 4; ++n) {
            const std::optional<std::string> uuid = Take("Build Box", "Snapshot_", n);
            ASSERT_TRUE(uuid.has_value());
            taken.push_back(*uuid);
            if (n > 2) {
                ASSERT_TRUE(Delete("Build Box", taken[static_cast<std::size_t>(n - 3)]));
            }
        }
        std::vector<std::string> left;
        for (const auto& snapshot : standin.Snapshots("Build Box"))
            left.push_back(snapshot.uuid);
        EXPECT_EQ(left, (std::vector<std::string>{taken[2], taken[3]}));
        EXPECT_EQ(Names("Build Box"), (std::vector<std::string>{"Snapshot_3", "Snapshot_4"}));
        EXPECT_EQ(Depth("Build Box"), 2);
    }
    // VirtualBox's reason keeps its Details line, whatever the language.
    const std::string failure = TextRaisedOffUiThread([&] { Read("Nope"); });
    EXPECT_TRUE(failure.starts_with(
        "Child process did not exit correctly while listing snapshots.\n\nExit code : 1\n"))
        << failure;
    EXPECT_NE(failure.find("Details: code VBOX_E_OBJECT_NOT_FOUND (0x80bb0001)"),
              std::string::npos);
}

TEST_F(SnapshotOperationsTest, AMachineFilledToTheLimitReadsAs250) {
    standin.CreateVm("vm");
    standin.Fill("vm", 250, "old");
    EXPECT_EQ(Depth("vm"), 250);
}

// Off the UI thread nothing is reported: the text reaches the caller, with VirtualBox's reason.
TEST_F(SnapshotOperationsTest, FailuresOffTheUiThreadCarryVBoxManagesOwnText) {
    standin.CreateVm("vm");
    const auto kept = Take("vm", "keep", 1);
    ASSERT_TRUE(kept.has_value());
    const std::string deleteExit =
        "Child process did not exit correctly while deleting a snapshot.\n\nExit code : 1\n"
        "VBoxManage output :\n";
    const std::string announcement = "Deleting snapshot 'keep1' (" + *kept + ")\n";
    // A folder without VBoxManage.
    const TempFolder emptyFolder;
    const std::string missing = emptyFolder.Path();
    const std::string notStarted =
        "Failed to create child process.\n\"CreateProcess\" did not succeed, last error code is "
        ": 2.\n\nProgram : " +
        (emptyFolder / Standin::ExecutableName()) + "\nSystem message : " + FileNotFoundMessage();
    const std::string absent = "0f1c2a3b-0d4e-4f5a-8b6c-7d8e9f0a1b2c";
    struct Case {
        const char* what;
        std::string faultKey;
        std::function<void()> run;
        std::string text;
    };
    const Case cases[] = {
        {"list of an unknown machine", "",
         [&] { Vm::ReadSnapshotTree(folder.Path(), "Nope", TimeoutSeconds); },
         "Child process did not exit correctly while listing snapshots.\n\nExit code : 1\n"
         "VBoxManage output :\n" +
             Standin::UnknownMachineError("Nope")},
        {"take on an unknown machine", "",
         [&] { Vm::TakeSnapshot(folder.Path(), "Nope", "s", 1, TimeoutSeconds); },
         "Child process did not exit correctly while taking a snapshot.\n\nExit code : 1\n"
         "VBoxManage output :\n" +
             Standin::UnknownMachineError("Nope")},
        {"delete of a snapshot that is not there", "",
         [&] { Vm::DeleteSnapshot(folder.Path(), "vm", absent, TimeoutSeconds); },
         deleteExit + "VBoxManage: error: Could not find a snapshot named '" + absent +
             "'\nVBoxManage: error: Details: code VBOX_E_OBJECT_NOT_FOUND (0x80bb0001), "
             "component MachineWrap, interface IMachine, callee nsISupports\nVBoxManage: error: "
             "Context: \"FindSnapshot(Bstr(a->argv[2]).raw(), pSnapshot.asOutParam())\" at line "
             "734 of file VBoxManageSnapshot.cpp\n"},
        {"a delete that fails part-way", "delete.fail",
         [&] { Vm::DeleteSnapshot(folder.Path(), "vm", *kept, TimeoutSeconds); },
         deleteExit + announcement +
             "0%...VBOX_E_INVALID_OBJECT_STATE\nVBoxManage: error: Snapshot operation failed\n"
             "VBoxManage: error: Hard disk 'vm.vdi' has more than one child hard disk (2)\n"
             "VBoxManage: error: Details: code VBOX_E_INVALID_OBJECT_STATE (0x80bb0007), "
             "component MediumWrap, interface IMedium\nVBoxManage: error: Context: "
             "\"RTEXITCODE handleSnapshot(HandlerArg *)\" at line 884 of file "
             "VBoxManageSnapshot.cpp\n"},
        {"no VBoxManage in the folder", "",
         [&] { Vm::ReadSnapshotTree(missing, "vm", TimeoutSeconds); }, notStarted},
        {"no VBoxManage to take with", "",
         [&] { Vm::TakeSnapshot(missing, "vm", "s", 1, TimeoutSeconds); }, notStarted},
        {"no VBoxManage to delete with", "",
         [&] { Vm::DeleteSnapshot(missing, "vm", *kept, TimeoutSeconds); }, notStarted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.faultKey.empty())
            standin.Set(c.faultKey, "1");
        EXPECT_EQ(TextRaisedOffUiThread(c.run), c.text);
        if (!c.faultKey.empty())
            standin.Set(c.faultKey, "");
        // Every failed delete leaves the snapshot.
        EXPECT_EQ(Names("vm"), std::vector<std::string>{"keep1"});
    }
    EXPECT_TRUE(LoggedErrors().empty());
}

// The runner hands on each percentage while the child still runs: a slow take's first step
// arrives long before its end, and every step arrives once, in order, after the warnings.
TEST_F(SnapshotOperationsTest, ATakesProgressArrivesInOrderWhileItRuns) {
    using Clock = std::chrono::steady_clock;
    standin.CreateVm("vm");
    standin.Set("output.warnings", "both");
    standin.Set("take.duration_ms", "3000");
    std::vector<int> percents;
    std::vector<Clock::time_point> arrivals;
    const std::string raised = TextRaisedOffUiThread([&] {
        Vm::RunTakeSnapshot(Vm::SnapshotCommandLine(folder.Path(), "vm", "s", 1), TimeoutSeconds,
                            [&](int percent) {
                                percents.push_back(percent);
                                arrivals.push_back(Clock::now());
                            });
    });
    const Clock::time_point ended = Clock::now();
    EXPECT_EQ(raised, "");
    EXPECT_EQ(percents, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    ASSERT_FALSE(arrivals.empty());
    EXPECT_GT(ended - arrivals.front(), std::chrono::milliseconds(1500));

    // A take that fails after its first step has shown that step, and nothing after it.
    standin.Set("take.duration_ms", "");
    standin.Fill("vm", 249, "f"); // to the limit, below the first take
    percents.clear();
    const std::string failure = TextRaisedOffUiThread([&] {
        Vm::RunTakeSnapshot(Vm::SnapshotCommandLine(folder.Path(), "vm", "s", 2), TimeoutSeconds,
                            [&](int percent) { percents.push_back(percent); });
    });
    EXPECT_NE(failure, "");
    EXPECT_EQ(percents, std::vector<int>{0});
}

TEST_F(SnapshotOperationsTest, ADeleteWithoutProgressFailsWithWhatItPrinted) {
    standin.CreateVm("vm");
    const auto uuid = Take("vm", "s", 1);
    ASSERT_TRUE(uuid.has_value());
    standin.Set("delete.no_progress", "1");
    EXPECT_EQ(TextRaisedOffUiThread(
                  [&] { Vm::DeleteSnapshot(folder.Path(), "vm", *uuid, TimeoutSeconds); }),
              "Delete snapshot command did not output the expected result.\n\nVBoxManage output "
              ":\nDeleting snapshot 's1' (" +
                  *uuid + ")\n");
}

TEST_F(SnapshotOperationsTest, OnTheUiThreadFailuresAreReportedUnderTheirIds) {
    standin.CreateVm("vm");
    const std::string absent = "0f1c2a3b-0d4e-4f5a-8b6c-7d8e9f0a1b2c";
    CaptureReports reports;
    EXPECT_FALSE(Read("Nope").has_value());
    EXPECT_FALSE(Take("Nope", "s", 1).has_value());
    EXPECT_FALSE(Delete("vm", absent));
    ASSERT_EQ(reports.Reports().size(), 3u);
    const std::pair<std::int32_t, std::string> expected[] = {
        {59, "Exception in <<Tarnwick::Vm::ReadSnapshotTree>>.\n\nChild process did not exit "
             "correctly while listing snapshots.\n\nExit code : 1\nVBoxManage output :\n"},
        {60, "Exception in <<Tarnwick::Vm::TakeSnapshot>>.\n\nChild process did not exit "
             "correctly while taking a snapshot.\n\nExit code : 1\nVBoxManage output :\n"},
        {61, "Exception in <<Tarnwick::Vm::DeleteSnapshot>>.\n\nChild process did not exit "
             "correctly while deleting a snapshot.\n\nExit code : 1\nVBoxManage output :\n"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reports.Reports()[i].id, expected[i].first);
        EXPECT_TRUE(reports.Reports()[i].message.starts_with(expected[i].second))
            << reports.Reports()[i].message;
    }

    // A program that cannot be started: the runner reports each of its levels first.
    CaptureReports missing;
    const TempFolder emptyFolder;
    EXPECT_FALSE(Vm::ReadSnapshotTree(emptyFolder.Path(), "vm", TimeoutSeconds).has_value());
    std::vector<std::int32_t> ids;
    for (const auto& report : missing.Reports())
        ids.push_back(report.id);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{43, 45, 59}));
    ASSERT_EQ(missing.Reports().size(), 3u);
    EXPECT_EQ(missing.Reports()[2].message,
              "Exception in <<Tarnwick::Vm::ReadSnapshotTree>>.\n\nCould not execute child "
              "process to list snapshots.");
}

// A series as it runs against VirtualBox: take n, then delete this series' take n - K. The
// depth it reaches is the one the limit decision predicts, and what it leaves is the newest K
// of its own plus everything that was there before.
TEST_F(SnapshotOperationsTest, ASeriesWithRetentionPeaksWhereTheDecisionSays) {
    struct Case {
        std::int32_t before, count;
        std::optional<std::int32_t> keep;
    };
    const Case cases[] = {
        {3, 6, 2},
        {0, 4, std::nullopt},
        {245, 10, 4}, // peaks at the limit and finishes
        {245, 10, 5}, // would pass it: VirtualBox refuses take 6
        {248, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.before << " before, N " << c.count << ", K "
                                          << (c.keep ? std::to_string(*c.keep) : "none"));
        standin.Reset();
        standin.CreateVm("vm");
        if (c.before > 0)
            standin.Fill("vm", c.before, "old");
        const std::int32_t start = Depth("vm");
        ASSERT_EQ(start, c.before);
        const bool passes = Vm::SeriesWouldPassDepthLimit(start, c.count, c.keep);

        std::vector<std::string> taken;
        std::int32_t peak = start;
        std::string failure;
        for (std::int32_t n = 1; n <= c.count && failure.empty(); ++n) {
            failure = TextRaisedOffUiThread([&] {
                taken.push_back(
                    *Vm::TakeSnapshot(folder.Path(), "vm", "series", n, TimeoutSeconds));
            });
            if (!failure.empty())
                break;
            peak = std::max(peak, Depth("vm"));
            if (c.keep && n > *c.keep) {
                ASSERT_TRUE(Delete("vm", taken[static_cast<std::size_t>(n - *c.keep - 1)]));
            }
        }
        if (passes) {
            EXPECT_NE(failure.find("because it exceeds the maximum snapshot depth limit"),
                      std::string::npos)
                << failure;
            EXPECT_EQ(peak, Vm::MaxSnapshotDepth);
            continue;
        }
        EXPECT_EQ(failure, "");
        EXPECT_EQ(peak, Vm::PeakSeriesDepth(start, c.count, c.keep));
        std::vector<std::string> expected;
        for (std::int32_t i = 1; i <= c.before; ++i)
            expected.push_back("old" + std::to_string(i));
        const std::int32_t kept = c.keep ? std::min(*c.keep, c.count) : c.count;
        for (std::int32_t n = c.count - kept + 1; n <= c.count; ++n)
            expected.push_back("series" + std::to_string(n));
        EXPECT_EQ(Names("vm"), expected);
    }
}

} // namespace
