// Injected faults: what each key does to the output, the exit code and the timing.
#include "StandinFixture.h"

#include <csignal>
#include <gmock/gmock.h>

namespace Tarnwick::Testing {
namespace {

// Filler as documented: lines of 99 'x' and a line feed, the last line cut to the count.
std::string Filler(size_t bytes) {
    std::string line(99, 'x');
    line += '\n';
    std::string filler;
    while (filler.size() < bytes)
        filler += line;
    filler.resize(bytes);
    return filler;
}

const std::string InvalidUtf8Line = "invalid UTF-8: \xff\xfe \xc3\x28 \xe2\x82\n";
constexpr size_t HugeBytes = 2 * 1024 * 1024 + 7;

struct FaultCase {
    std::string key;
    std::string value;
    int exitCode;
    bool progress;       // take only: the progress text on stderr
    std::string outTail; // stdout after the command's normal output
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.key << "=" << c.value;
}

class TakeFaultTest : public StandinTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TakeFaultTest, ChangesOnlyWhatTheKeySays) {
    const FaultCase& fault = GetParam();
    standin.CreateVm("Alpha");
    standin.Set(fault.key, fault.value);

    const auto result = standin.Run({"snapshot", "Alpha", "take", "s", "--pause"});
    EXPECT_EQ(result.exitCode, fault.exitCode);
    EXPECT_EQ(result.err, fault.progress ? ProgressText + "\n" : "");
    const std::string head = "Snapshot taken. UUID: ";
    ASSERT_GE(result.out.size(), head.size() + 37);
    EXPECT_EQ(result.out.substr(0, head.size()), head);
    const std::string uuid = result.out.substr(head.size(), 36);
    EXPECT_TRUE(result.out.substr(head.size() + 36) == "\n" + fault.outTail)
        << "stdout of " << result.out.size() << " bytes";

    // The snapshot is taken all the same.
    const auto snapshots = standin.Snapshots("Alpha");
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].uuid, uuid);
    EXPECT_EQ(standin.Log().back().exitCode, fault.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TakeFaultTest,
    ::testing::Values(FaultCase{"take.exit_code", "5", 5, true, ""},
                      FaultCase{"take.exit_code", "0", 0, true, ""},
                      FaultCase{"take.no_progress", "1", 0, false, ""},
                      FaultCase{"take.no_progress", "0", 0, true, ""},
                      FaultCase{"take.extra_output", "more text\r\n<b>done</b>", 0, true,
                                "more text\r\n<b>done</b>"},
                      FaultCase{"take.non_utf8", "1", 0, true, InvalidUtf8Line},
                      FaultCase{"take.huge_output_bytes", std::to_string(HugeBytes), 0, true,
                                Filler(HugeBytes)}));

class ListFaultTest : public StandinTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ListFaultTest, ChangesOnlyWhatTheKeySays) {
    const FaultCase& fault = GetParam();
    const auto uuid = standin.CreateVm("Alpha");
    standin.Set(fault.key, fault.value);

    const auto result = standin.Run({"list", "vms"});
    EXPECT_EQ(result.exitCode, fault.exitCode);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out == "\"Alpha\" {" + uuid + "}\n" + fault.outTail)
        << "stdout of " << result.out.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ListFaultTest,
    ::testing::Values(FaultCase{"list.exit_code", "1", 1, false, ""},
                      FaultCase{"list.extra_output", "\"Ghost\" {not-a-uuid}\n", 0, false,
                                "\"Ghost\" {not-a-uuid}\n"},
                      FaultCase{"list.non_utf8", "1", 0, false, InvalidUtf8Line},
                      FaultCase{"list.huge_output_bytes", std::to_string(HugeBytes), 0, false,
                                Filler(HugeBytes)}));

class DeleteFaultTest : public StandinTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DeleteFaultTest, ChangesOnlyWhatTheKeySays) {
    const FaultCase& fault = GetParam();
    standin.CreateVm("Alpha");
    ASSERT_EQ(standin.Run({"snapshot", "Alpha", "take", "s"}).exitCode, 0);
    const std::string uuid = standin.Snapshots("Alpha").at(0).uuid;
    standin.Set(fault.key, fault.value);

    const auto result = standin.Run({"snapshot", "Alpha", "delete", uuid});
    EXPECT_EQ(result.exitCode, fault.exitCode);
    EXPECT_EQ(result.err, fault.progress ? ProgressText + "\n" : "");
    EXPECT_TRUE(result.out == "Deleting snapshot 's' (" + uuid + ")\n" + fault.outTail)
        << "stdout of " << result.out.size() << " bytes";
    // The snapshot is deleted all the same.
    EXPECT_TRUE(standin.Snapshots("Alpha").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DeleteFaultTest,
    ::testing::Values(FaultCase{"delete.exit_code", "5", 5, true, ""},
                      FaultCase{"delete.no_progress", "1", 0, false, ""},
                      FaultCase{"delete.fail", "0", 0, true, ""},
                      FaultCase{"delete.extra_output", "more\r\n", 0, true, "more\r\n"},
                      FaultCase{"delete.non_utf8", "1", 0, true, InvalidUtf8Line}));

TEST_F(StandinTest, AFailingDeleteFailsAsVirtualBoxDoesAndKeepsTheSnapshot) {
    standin.CreateVm("Alpha");
    ASSERT_EQ(standin.Run({"snapshot", "Alpha", "take", "s"}).exitCode, 0);
    const std::string uuid = standin.Snapshots("Alpha").at(0).uuid;
    standin.Set("delete.fail", "1");
    const std::string errors =
        "VBoxManage: error: Snapshot operation failed\n"
        "VBoxManage: error: Hard disk 'Alpha.vdi' has more than one child hard disk (2)\n"
        "VBoxManage: error: Details: code VBOX_E_INVALID_OBJECT_STATE (0x80bb0007), component "
        "MediumWrap, interface IMedium\n"
        "VBoxManage: error: Context: \"RTEXITCODE handleSnapshot(HandlerArg *)\" at line 884 of "
        "file VBoxManageSnapshot.cpp\n";
    for (const bool progress : {true, false}) {
        standin.Set("delete.no_progress", progress ? "" : "1");
        const auto result = standin.Run({"snapshot", "Alpha", "delete", uuid});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "Deleting snapshot 's' (" + uuid + ")\n");
        EXPECT_EQ(result.err, (progress ? "0%...VBOX_E_INVALID_OBJECT_STATE\n" : "") + errors);
        EXPECT_EQ(standin.Snapshots("Alpha").size(), 1u);
    }
}

TEST_F(StandinTest, ALockedMachineRefusesTheNextNTakesOrDeletesThenWorksAgain) {
    standin.CreateVm("Alpha");
    const std::string errors =
        "VBoxManage: error: The machine 'Alpha' is already locked by a session (or being locked "
        "or unlocked)\n"
        "VBoxManage: error: Details: code VBOX_E_INVALID_OBJECT_STATE (0x80bb0007), component "
        "MachineWrap, interface IMachine, callee nsISupports\n"
        "VBoxManage: error: Context: \"LockMachine(a->session, LockType_Shared)\" at line 616 of "
        "file VBoxManageSnapshot.cpp\n";
    standin.Set("take.locked", "2");
    for (int run = 0; run < 2; ++run) {
        const auto refused = standin.Run({"snapshot", "Alpha", "take", "s"});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, errors); // no progress: the operation never began
    }
    // An unknown machine is not counted.
    EXPECT_EQ(standin.Run({"snapshot", "Nope", "take", "s"}).exitCode, 1);
    ASSERT_EQ(standin.Run({"snapshot", "Alpha", "take", "s"}).exitCode, 0);
    ASSERT_EQ(standin.Snapshots("Alpha").size(), 1u);

    const std::string uuid = standin.Snapshots("Alpha").at(0).uuid;
    standin.Set("delete.locked", "1");
    const auto refused = standin.Run({"snapshot", "Alpha", "delete", uuid});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, errors);
    EXPECT_EQ(standin.Snapshots("Alpha").size(), 1u);
    EXPECT_EQ(standin.Run({"snapshot", "Alpha", "delete", uuid}).exitCode, 0);
    EXPECT_TRUE(standin.Snapshots("Alpha").empty());
}

TEST_F(StandinTest, ADeleteShowsItsProgressOverTheDurationAndDeletesAtTheEnd) {
    standin.CreateVm("Alpha");
    ASSERT_EQ(standin.Run({"snapshot", "Alpha", "take", "s"}).exitCode, 0);
    const std::string uuid = standin.Snapshots("Alpha").at(0).uuid;
    standin.Set("delete.duration_ms", "2000");
    BackgroundRun remove(standin, {"snapshot", "Alpha", "delete", uuid});
    ASSERT_TRUE(WaitUntil([&] { return !remove.Err().empty(); }));
    EXPECT_EQ(remove.Out(), "Deleting snapshot 's' (" + uuid + ")\n");
    EXPECT_THAT(remove.Err(), ::testing::Not(::testing::HasSubstr("100%")));
    EXPECT_EQ(standin.Snapshots("Alpha").size(), 1u);

    ASSERT_TRUE(WaitUntil([&] { return !remove.Running(); }, std::chrono::seconds(60)));
    EXPECT_EQ(remove.Kill(), 0);
    EXPECT_EQ(remove.Err(), ProgressText + "\n");
    EXPECT_TRUE(standin.Snapshots("Alpha").empty());
    const auto log = standin.Log();
    EXPECT_GE(*log.back().endMs - log.back().startMs, 2000);
}

TEST_F(StandinTest, AHangingDeleteAnnouncesItselfAndKeepsTheSnapshot) {
    standin.CreateVm("Alpha");
    ASSERT_EQ(standin.Run({"snapshot", "Alpha", "take", "s"}).exitCode, 0);
    const std::string uuid = standin.Snapshots("Alpha").at(0).uuid;
    standin.Set("delete.hang", "1");
    BackgroundRun remove(standin, {"snapshot", "Alpha", "delete", uuid});
    ASSERT_TRUE(WaitUntil([&] { return remove.Err() == "0%..."; })) << remove.Err();
    EXPECT_EQ(remove.Out(), "Deleting snapshot 's' (" + uuid + ")\n");
    EXPECT_FALSE(WaitUntil([&] { return !remove.Running(); }, std::chrono::milliseconds(300)));
    EXPECT_EQ(remove.Kill(), KilledExitCode);
    EXPECT_EQ(standin.Snapshots("Alpha").size(), 1u);
}

TEST_F(StandinTest, FaultsOfOneCommandLeaveTheOtherAlone) {
    const auto uuid = standin.CreateVm("Alpha");
    standin.Set("take.exit_code", "9");
    standin.Set("take.extra_output", "x");
    standin.Set("take.hang", "1");
    const auto list = standin.Run({"list", "vms"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, "\"Alpha\" {" + uuid + "}\n");

    standin.Reset();
    standin.CreateVm("Alpha");
    standin.Set("list.exit_code", "9");
    standin.Set("list.non_utf8", "1");
    standin.Set("list.hang", "1");
    const auto take = standin.Run({"snapshot", "Alpha", "take", "s"});
    EXPECT_EQ(take.exitCode, 0);
    EXPECT_EQ(take.out.size(), std::string("Snapshot taken. UUID: \n").size() + 36);

    standin.Set("delete.exit_code", "9");
    standin.Set("delete.no_progress", "1");
    const auto second = standin.Run({"snapshot", "Alpha", "take", "t"});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.err, ProgressText + "\n");
}

TEST_F(StandinTest, ExtraOutputFollowsAFailureToo) {
    standin.Set("take.extra_output", "after\n");
    const auto result = standin.Run({"snapshot", "Nope", "take", "s"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, Standin::UnknownMachineError("Nope"));
    EXPECT_EQ(result.out, "after\n");
}

TEST_F(StandinTest, ProgressIsWrittenStepByStepOverTheDuration) {
    standin.CreateVm("Alpha");
    standin.Set("take.duration_ms", "3000");
    BackgroundRun take(standin, {"snapshot", "Alpha", "take", "slow"});

    // The first step comes at once, the last only after the duration: some time in between the
    // line is incomplete.
    ASSERT_TRUE(WaitUntil([&] { return !take.Err().empty(); }));
    const std::string early = take.Err();
    EXPECT_THAT(early, ::testing::StartsWith("0%..."));
    EXPECT_THAT(early, ::testing::Not(::testing::HasSubstr("100%")));
    EXPECT_TRUE(standin.Snapshots("Alpha").empty());

    ASSERT_TRUE(WaitUntil([&] { return !take.Running(); }, std::chrono::seconds(60)));
    EXPECT_EQ(take.Kill(), 0);
    EXPECT_EQ(take.Err(), ProgressText + "\n");
    EXPECT_EQ(standin.Snapshots("Alpha").size(), 1u);
    const auto log = standin.Log();
    EXPECT_GE(*log.back().endMs - log.back().startMs, 3000);
}

TEST_F(StandinTest, ListDurationDelaysTheList) {
    standin.CreateVm("Alpha");
    standin.Set("list.duration_ms", "400");
    EXPECT_EQ(standin.Run({"list", "vms"}).exitCode, 0);
    const auto entry = standin.Log().back();
    EXPECT_GE(*entry.endMs - entry.startMs, 400);
}

TEST_F(StandinTest, HangingTakeShowsProgressStartAndNeverEndsWhileOthersGoOn) {
    const auto uuid = standin.CreateVm("Alpha");
    standin.Set("take.hang", "1");
    BackgroundRun take(standin, {"snapshot", "Alpha", "take", "stuck", "--pause"});
    ASSERT_TRUE(WaitUntil([&] { return take.Err() == "0%..."; })) << take.Err();

    // It holds no lock while it hangs: other runs and the log go on.
    const auto list = standin.Run({"list", "vms"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, "\"Alpha\" {" + uuid + "}\n");
    const auto log = standin.Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].argv[3], "stuck");
    EXPECT_EQ(log[1].pid, take.Pid());
    EXPECT_FALSE(log[1].endMs.has_value());
    EXPECT_FALSE(log[1].exitCode.has_value());

    EXPECT_FALSE(WaitUntil([&] { return !take.Running(); }, std::chrono::milliseconds(300)));
    EXPECT_EQ(take.Kill(), KilledExitCode);
    EXPECT_EQ(take.Out(), "");
    EXPECT_TRUE(standin.Snapshots("Alpha").empty());
}

TEST_F(StandinTest, HangingTakeWithoutProgressWritesNothing) {
    standin.CreateVm("Alpha");
    standin.Set("take.hang", "1");
    standin.Set("take.no_progress", "1");
    BackgroundRun take(standin, {"snapshot", "Alpha", "take", "stuck"});
    ASSERT_TRUE(WaitUntil([&] { return standin.Log().size() == 2; }));
    EXPECT_FALSE(WaitUntil([&] { return !take.Running(); }, std::chrono::milliseconds(300)));
    EXPECT_EQ(take.Err(), "");
    EXPECT_EQ(take.Out(), "");
}

TEST_F(StandinTest, HangingListPrintsTheMachinesThenNeverEnds) {
    const auto uuid = standin.CreateVm("Alpha");
    standin.Set("list.hang", "1");
    BackgroundRun list(standin, {"list", "vms"});
    ASSERT_TRUE(WaitUntil([&] { return !list.Out().empty(); }));
    EXPECT_EQ(list.Out(), "\"Alpha\" {" + uuid + "}\n");
    EXPECT_FALSE(WaitUntil([&] { return !list.Running(); }, std::chrono::milliseconds(300)));
    EXPECT_FALSE(standin.Log().back().endMs.has_value());
}

TEST_F(StandinTest, EndHangingInvocationsKillsOnlyHangingRunsOfThisCopy) {
    standin.CreateVm("Alpha");
    standin.Set("take.hang", "1");
    BackgroundRun take(standin, {"snapshot", "Alpha", "take", "stuck"});
    ASSERT_TRUE(WaitUntil([&] { return take.Err() == "0%..."; }));

    standin.EndHangingInvocations();
    ASSERT_TRUE(WaitUntil([&] { return !take.Running(); }));
    EXPECT_EQ(take.Kill(), KilledExitCode);
}

} // namespace
} // namespace Tarnwick::Testing
