// The VirtualBox commands of the stand-in: outputs, stream split and exit codes.
#include "StandinFixture.h"
#include "common/TestPlatform.h"

#include <gmock/gmock.h>
#include <regex>

namespace Tarnwick::Testing {
namespace {

TEST_F(StandinTest, ListVmsPrintsRegisteredMachinesRawInRegistrationOrder) {
    const std::vector<std::string> names{"Alpha", "Build \"Box\" <b>&amp;", "", "Ünïcode VM"};
    std::string expected;
    for (const auto& name : names)
        expected += "\"" + name + "\" {" + standin.CreateVm(name) + "}\n";

    const auto result = standin.Run({"list", "vms"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
}

TEST_F(StandinTest, ListVmsWithNoMachinesPrintsNothing) {
    const auto result = standin.Run({"list", "vms"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

TEST_F(StandinTest, CreateVmPrintsUuidAndRefusesASecondMachineWithTheSameSettingsFile) {
    const auto created = standin.Run({"createvm", "--name", "Alpha", "--register"});
    EXPECT_EQ(created.exitCode, 0);
    EXPECT_EQ(created.err, "");
    const std::string rest =
        After(created.out, "Virtual machine 'Alpha' is created and registered.\nUUID: ");
    ASSERT_GT(rest.size(), 36u) << created.out;
    EXPECT_TRUE(IsUuid(rest.substr(0, 36))) << created.out;
    EXPECT_THAT(rest.substr(36), ::testing::StartsWith("\nSettings file: '"));
    EXPECT_THAT(rest.substr(36), ::testing::EndsWith("/Alpha/Alpha.vbox'\n"));

    const auto again = standin.Run({"createvm", "--name", "Alpha", "--register"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_THAT(again.err, ::testing::StartsWith("VBoxManage: error: Machine settings file '"));
    EXPECT_THAT(again.err, ::testing::HasSubstr("already exists\n"));

    // A machine of the same name in another folder is a different machine.
    const auto elsewhere = standin.Run(
        {"createvm", "--name", "Alpha", "--basefolder", folder / "other", "--register"});
    EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.err;
    const auto list = standin.Run({"list", "vms"});
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 2) << list.out;
}

TEST_F(StandinTest, TakePrintsProgressOnStderrAndTheUuidOnStdout) {
    standin.CreateVm("Alpha");
    const auto result = standin.Run({"snapshot", "Alpha", "take", "Snapshot_1", "--pause"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, ProgressText + "\n");
    const std::string rest = After(result.out, "Snapshot taken. UUID: ");
    ASSERT_EQ(rest.size(), 37u) << result.out;
    const std::string uuid = rest.substr(0, 36);
    EXPECT_TRUE(IsUuid(uuid)) << result.out;
    EXPECT_EQ(rest.back(), '\n');

    const auto snapshots = standin.Snapshots("Alpha");
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].name, "Snapshot_1");
    EXPECT_EQ(snapshots[0].uuid, uuid);
    EXPECT_EQ(snapshots[0].parentUuid, "");
    EXPECT_TRUE(snapshots[0].current);
}

TEST_F(StandinTest, TakeThroughOnePipeStartsWithTheProgressText) {
    standin.CreateVm("Alpha");
    const auto result = standin.RunMerged({"snapshot", "Alpha", "take", "s", "--live"});
    EXPECT_EQ(result.exitCode, 0);
    const std::string head = ProgressText + "\nSnapshot taken. UUID: ";
    ASSERT_THAT(result.out, ::testing::StartsWith(head));
    EXPECT_TRUE(IsUuid(result.out.substr(head.size(), 36))) << result.out;
    EXPECT_EQ(result.out.size(), head.size() + 37);
}

TEST_F(StandinTest, SnapshotsFormAChainAndListMachineReadably) {
    standin.CreateVm("Alpha");
    standin.CreateVm("Beta");
    for (const char* name : {"one", "two \"2\"", "three"})
        ASSERT_EQ(standin.Run({"snapshot", "Alpha", "take", name}).exitCode, 0);
    ASSERT_EQ(standin.Run({"snapshot", "Beta", "take", "other", "--description", "d"}).exitCode, 0);

    const auto snapshots = standin.Snapshots("Alpha");
    ASSERT_EQ(snapshots.size(), 3u);
    EXPECT_EQ(snapshots[1].parentUuid, snapshots[0].uuid);
    EXPECT_EQ(snapshots[2].parentUuid, snapshots[1].uuid);
    EXPECT_FALSE(snapshots[1].current);
    EXPECT_TRUE(snapshots[2].current);

    const auto list = standin.Run({"snapshot", "Alpha", "list", "--machinereadable"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.err, "");
    EXPECT_EQ(list.out, "SnapshotName=\"one\"\n"
                        "SnapshotUUID=\"" +
                            snapshots[0].uuid +
                            "\"\n"
                            "SnapshotName-1=\"two \"2\"\"\n"
                            "SnapshotUUID-1=\"" +
                            snapshots[1].uuid +
                            "\"\n"
                            "SnapshotName-1-1=\"three\"\n"
                            "SnapshotUUID-1-1=\"" +
                            snapshots[2].uuid +
                            "\"\n"
                            "CurrentSnapshotName=\"three\"\n"
                            "CurrentSnapshotUUID=\"" +
                            snapshots[2].uuid +
                            "\"\n"
                            "CurrentSnapshotNode=\"SnapshotName-1-1\"\n");

    const auto human = standin.Run({"snapshot", "Alpha", "list"});
    EXPECT_EQ(human.exitCode, 0);
    EXPECT_EQ(human.out, "   Name: one (UUID: " + snapshots[0].uuid + ")\n" +
                             "      Name: two \"2\" (UUID: " + snapshots[1].uuid + ")\n" +
                             "         Name: three (UUID: " + snapshots[2].uuid + ") *\n");

    const auto beta = standin.Snapshots("Beta");
    ASSERT_EQ(beta.size(), 1u);
    EXPECT_EQ(beta[0].description, "d");
    EXPECT_EQ(beta[0].parentUuid, "");
}

TEST_F(StandinTest, SnapshotListWithoutSnapshotsSaysSoAndFails) {
    standin.CreateVm("Alpha");
    const auto result = standin.Run({"snapshot", "Alpha", "list", "--machinereadable"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "This machine does not have any snapshots\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(StandinTest, DeleteReattachesTheChildAndMovesTheCurrentSnapshot) {
    standin.CreateVm("Alpha");
    for (const char* name : {"one", "two", "three"})
        ASSERT_EQ(standin.Run({"snapshot", "Alpha", "take", name}).exitCode, 0);
    const auto before = standin.Snapshots("Alpha");

    const auto byName = standin.Run({"snapshot", "Alpha", "delete", "two"});
    EXPECT_EQ(byName.exitCode, 0);
    EXPECT_EQ(byName.out, "Deleting snapshot 'two' (" + before[1].uuid + ")\n");
    EXPECT_EQ(byName.err, ProgressText + "\n");
    auto after = standin.Snapshots("Alpha");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].name, "three");
    EXPECT_EQ(after[1].parentUuid, before[0].uuid);

    const auto byUuid = standin.Run({"snapshot", "Alpha", "delete", before[2].uuid});
    EXPECT_EQ(byUuid.exitCode, 0);
    after = standin.Snapshots("Alpha");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].current);

    const auto missing = standin.Run({"snapshot", "Alpha", "delete", "two"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_THAT(missing.err, ::testing::StartsWith(
                                 "VBoxManage: error: Could not find a snapshot named 'two'\n"));
}

TEST_F(StandinTest, UnknownMachineFailsLikeVirtualBox) {
    standin.CreateVm("Alpha");
    const std::vector<std::vector<std::string>> commands{
        {"snapshot", "alpha", "take", "s"},
        {"snapshot", "Alpha ", "list", "--machinereadable"},
        {"snapshot", "Nope", "delete", "s"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[1]);
        const auto result = standin.Run(command);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, Standin::UnknownMachineError(command[1]));
    }
    EXPECT_TRUE(standin.Snapshots("Alpha").empty());
}

TEST_F(StandinTest, MachineIsFoundByUuidToo) {
    const auto uuid = standin.CreateVm("Alpha");
    EXPECT_EQ(standin.Run({"snapshot", uuid, "take", "s"}).exitCode, 0);
    EXPECT_EQ(standin.Snapshots("Alpha").size(), 1u);
}

TEST_F(StandinTest, InaccessibleMachineIsListedAsSuchAndCannotBeFoundByName) {
    standin.CreateVm("Alpha");
    const auto beta = standin.CreateVm("Beta");
    standin.Set("machine.inaccessible", "Beta");

    const auto list = standin.Run({"list", "vms"});
    EXPECT_THAT(list.out, ::testing::EndsWith("\"<inaccessible>\" {" + beta + "}\n"));
    EXPECT_EQ(standin.Run({"snapshot", "Beta", "take", "s"}).err,
              Standin::UnknownMachineError("Beta"));

    standin.Set("machine.inaccessible", "");
    EXPECT_THAT(standin.Run({"list", "vms"}).out, ::testing::EndsWith("\"Beta\" {" + beta + "}\n"));
}

TEST_F(StandinTest, DepthLimitRefusesTheTwoHundredAndFiftyFirstNestedSnapshot) {
    standin.CreateVm("Deep VM");
    // Real takes for the first few and the last ones; "standin fill" for the long middle.
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(standin.Run({"snapshot", "Deep VM", "take", "s" + std::to_string(i)}).exitCode,
                  0);
    standin.Fill("Deep VM", 245, "f");
    for (int i = 249; i <= 250; ++i) {
        const auto result = standin.Run({"snapshot", "Deep VM", "take", "s" + std::to_string(i)});
        ASSERT_EQ(result.exitCode, 0) << "snapshot " << i << ": " << result.err;
    }
    const auto refused = standin.Run({"snapshot", "Deep VM", "take", "s251", "--pause"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "0%...VBOX_E_INVALID_OBJECT_STATE\n"
              "VBoxManage: error: Failed to take snapshot\n"
              "VBoxManage: error: Cannot take another snapshot for machine 'Deep VM', because it "
              "exceeds the maximum snapshot depth limit. Please delete some earlier snapshot "
              "which you no longer need\n"
              "VBoxManage: error: Details: code VBOX_E_INVALID_OBJECT_STATE (0x80bb0007), "
              "component SessionMachine, interface IMachine\n"
              "VBoxManage: error: Context: \"RTEXITCODE handleSnapshot(HandlerArg *)\" at line "
              "684 of file VBoxManageSnapshot.cpp\n");
    const auto snapshots = standin.Snapshots("Deep VM");
    ASSERT_EQ(snapshots.size(), 250u);
    for (size_t i = 1; i < snapshots.size(); ++i)
        ASSERT_EQ(snapshots[i].parentUuid, snapshots[i - 1].uuid) << i;
    EXPECT_EQ(snapshots[3].name, "f1");
    EXPECT_EQ(snapshots[247].name, "f245");
    EXPECT_EQ(snapshots.back().name, "s250");

    // Deleting one makes room for exactly one more.
    ASSERT_EQ(standin.Run({"snapshot", "Deep VM", "delete", "s1"}).exitCode, 0);
    EXPECT_EQ(standin.Run({"snapshot", "Deep VM", "take", "s251"}).exitCode, 0);
    EXPECT_EQ(standin.Run({"snapshot", "Deep VM", "take", "s252"}).exitCode, 1);
    // Nor does fill nest deeper.
    EXPECT_EQ(standin.Run({"standin", "fill", "Deep VM", "1", "f"}).exitCode, 1);
}

TEST_F(StandinTest, SyntaxErrorsExitWithTwo) {
    standin.CreateVm("Alpha");
    const std::vector<std::vector<std::string>> commands{
        {},
        {"frobnicate"},
        {"list"},
        {"list", "hdds"},
        {"snapshot", "Alpha"},
        {"snapshot", "Alpha", "take"},
        {"snapshot", "Alpha", "take", "s", "--bogus"},
        {"snapshot", "Alpha", "take", "s", "--description"},
        {"snapshot", "Alpha", "restore", "s"},
        {"createvm", "--register"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(::testing::PrintToString(command));
        const auto result = standin.Run(command);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_THAT(result.err, ::testing::StartsWith("VBoxManage: error: "));
    }
    EXPECT_TRUE(standin.Snapshots("Alpha").empty());
}

TEST_F(StandinTest, ShowVmInfoPrintsTheMachineAndItsSnapshotsMachineReadably) {
    const std::string uuid = standin.CreateVm("say \"hi\"");
    const auto none = standin.Run({"showvminfo", "say \"hi\"", "--machinereadable"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_THAT(none.out, ::testing::StartsWith("name=\"say \\\"hi\\\"\"\n"));
    EXPECT_THAT(none.out, ::testing::HasSubstr("\nUUID=\"" + uuid + "\"\n"));
    EXPECT_THAT(none.out, ::testing::EndsWith("VMState=\"poweroff\"\n"));
    EXPECT_THAT(none.out, ::testing::Not(::testing::HasSubstr("SnapshotName")));

    standin.Run({"snapshot", uuid, "take", "s1"});
    const auto list = standin.Run({"snapshot", uuid, "list", "--machinereadable"});
    const auto info = standin.Run({"showvminfo", uuid, "--machinereadable"});
    EXPECT_THAT(info.out, ::testing::EndsWith("VMState=\"poweroff\"\n" + list.out));

    standin.Set("machine.inaccessible", uuid);
    EXPECT_EQ(standin.Run({"showvminfo", uuid, "--machinereadable"}).out,
              "name=\"<inaccessible>\"\nUUID=\"" + uuid + "\"\n");
    const auto unknown = standin.Run({"showvminfo", "Nope", "--machinereadable"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_THAT(unknown.err, ::testing::HasSubstr("Details: code VBOX_E_OBJECT_NOT_FOUND"));
}

// A message as the stand-in prints it: UTF-8 on POSIX; on Windows in the ANSI code page, as
// VBoxManage.exe writes to a pipe (letters the code page lacks become "?").
std::string Printed(const std::wstring& wide, const std::string& utf8) {
    return OnWindows ? ToAnsiCodePage(wide) : utf8;
}

// Real installations print warnings on stdout before every command's output, and VBoxManage 7
// its messages in VirtualBox's UI language.
TEST_F(StandinTest, WarningsComeBeforeEveryCommandsOutputAndMessagesInTheLanguageSet) {
    const std::string user = Standin::UserWarning();
    const std::string noSnapshots =
        Printed(L"У этой машины нет снимков\n", "У этой машины нет снимков\n");
    const std::string taken = Printed(L"Снимок сделан. UUID: ", "Снимок сделан. UUID: ");
    const std::string deleting = Printed(L"Удаление снимка '", "Удаление снимка '");
    const std::string uuid = standin.CreateVm("Alpha");
    standin.Set("output.warnings", "both");
    standin.Set("output.language", "ru");
    for (const std::vector<std::string>& command : {std::vector<std::string>{"list", "vms"},
                                                    {"--version"},
                                                    {"snapshot", "Alpha", "list"},
                                                    {"showvminfo", "Alpha", "--machinereadable"}}) {
        const auto result = standin.Run(command);
        EXPECT_THAT(result.out, ::testing::StartsWith(Standin::DriverWarning() + user));
    }
    EXPECT_THAT(standin.Run({"snapshot", "Alpha", "list"}).out,
                ::testing::EndsWith(user + noSnapshots));
    const auto take = standin.RunMerged({"snapshot", "Alpha", "take", "s1"});
    const std::string snapshot = standin.Snapshots("Alpha").at(0).uuid;
    EXPECT_THAT(take.out,
                ::testing::EndsWith(user + ProgressText + "\n" + taken + snapshot + "\n"));
    EXPECT_THAT(standin.Run({"snapshot", "Alpha", "delete", snapshot}).out,
                ::testing::EndsWith(deleting + "s1' (" + snapshot + ")\n"));

    standin.Set("output.warnings", "user");
    standin.Set("output.language", "");
    EXPECT_EQ(standin.Run({"list", "vms"}).out, user + "\"Alpha\" {" + uuid + "}\n");
}

TEST_F(StandinTest, VersionPrintsAVirtualBoxVersion) {
    const auto result = standin.Run({"--version"});
    EXPECT_EQ(result.exitCode, 0);
    // std::regex: GoogleTest's own matcher has no brackets on Windows.
    EXPECT_TRUE(std::regex_match(result.out, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+r[0-9]+\n")))
        << result.out;
}

} // namespace
} // namespace Tarnwick::Testing
