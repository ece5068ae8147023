// VBoxManage's output as real installations print it: warning lines before every command's
// output (VirtualBox 7.0.16 and later when LOGNAME or USER is another user; Linux's wrapper
// script when the vboxdrv module is missing) and messages in VirtualBox's UI language (here the
// real Russian forms). Each shape is judged as the take, the delete, the snapshot list and
// `list vms` are.

#include "common/Standin.h"
#include "vm/VmControl.h"

#include <gtest/gtest.h>

using namespace Tarnwick::Vm;

namespace {

const std::string Progress(SnapshotProgressText);
const std::string Uuid = "6f1c2a3b-0d4e-4f5a-8b6c-7d8e9f0a1b2c";
const std::string OtherUuid = "0f1c2a3b-0d4e-4f5a-8b6c-7d8e9f0a1b2c";

const std::string UserWarning = Tarnwick::Testing::Standin::UserWarning();
const std::string DriverWarning = Tarnwick::Testing::Standin::DriverWarning();

const std::string Details = "VBoxManage: error: Details: code VBOX_E_INVALID_OBJECT_STATE "
                            "(0x80bb0007), component SessionMachine, interface IMachine\n";
const std::string DepthLimitEnglish =
    "0%...VBOX_E_INVALID_OBJECT_STATE\nVBoxManage: error: Failed to take snapshot\n" + Details;
const std::string DepthLimitRussian =
    "0%...VBOX_E_INVALID_OBJECT_STATE\nVBoxManage: error: Не удалось сделать снимок\n" + Details;

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// A take: "taken" with where its UUID comes from, or the failure's first line. A failure must
// keep VBoxManage's whole output (its Details line is what never changes with the language).
std::string TakeVerdict(std::int32_t exitCode, const std::string& output) {
    if (const std::optional<std::string> failure = JudgeSnapshotRun(exitCode, output)) {
        EXPECT_TRUE(failure->ends_with(output)) << *failure;
        return FirstLine(*failure);
    }
    if (ParseTakenSnapshotUuid(output) == Uuid)
        return "taken, UUID from its sentence";
    EXPECT_EQ(ParseTakenSnapshotUuid(output), std::nullopt);
    return "taken, UUID from the list";
}

TEST(VBoxManageShapesTest, ATakeIsJudgedByItsExitCodeAndProgressLineWhateverStandsBefore) {
    const std::string english = Progress + "\nSnapshot taken. UUID: " + Uuid + "\n";
    const std::string russian = Progress + "\nСнимок сделан. UUID: " + Uuid + "\n";
    const std::string fromSentence = "taken, UUID from its sentence";
    const std::string fromList = "taken, UUID from the list";
    const std::string noProgress = "Take snapshot command did not output the expected result.";
    const std::string exitText = "Child process did not exit correctly while taking a snapshot.";
    const std::tuple<const char*, std::int32_t, std::string, std::string> cases[] = {
        {"English", 0, english, fromSentence},
        {"user warning", 0, UserWarning + english, fromSentence},
        {"driver warning", 0, DriverWarning + english, fromSentence},
        {"both warnings, CR LF", 0,
         DriverWarning + UserWarning + Progress + "\r\nSnapshot taken. UUID: " + Uuid + "\r\n",
         fromSentence},
        {"Russian", 0, russian, fromList},
        {"Russian after warnings", 0, DriverWarning + UserWarning + russian, fromList},
        // Conservative: no complete progress line, or a non-zero exit, still fails.
        {"warning, no progress", 0, UserWarning + "Snapshot taken. UUID: " + Uuid + "\n",
         noProgress},
        {"warning, progress cut short", 0, UserWarning + Progress.substr(0, 62) + "\n", noProgress},
        {"progress inside a line", 0, UserWarning + "x " + english, noProgress},
        {"warning, non-zero exit after the progress", 1, UserWarning + english, exitText},
        {"depth limit, English", 1, DepthLimitEnglish, exitText},
        {"depth limit, Russian, after a warning", 1, UserWarning + DepthLimitRussian, exitText},
    };
    for (const auto& [what, exitCode, output, expected] : cases)
        EXPECT_EQ(TakeVerdict(exitCode, output), expected) << what;
}

TEST(VBoxManageShapesTest, ADeleteIsJudgedByItsExitCodeAndProgressLineInAnyLanguage) {
    const std::string english = "Deleting snapshot 's1' (" + Uuid + ")\n";
    const std::string russian = "Удаление снимка 's1' (" + Uuid + ")\n";
    const std::string failedRussian = russian +
                                      "0%...VBOX_E_INVALID_OBJECT_STATE\n"
                                      "VBoxManage: error: Не удалось провести операцию "
                                      "над снимком\n" +
                                      Details;
    const std::string noProgress = "Delete snapshot command did not output the expected result.";
    const std::string exitText = "Child process did not exit correctly while deleting a snapshot.";
    const std::tuple<const char*, std::int32_t, std::string, std::string> cases[] = {
        {"English", 0, english + Progress + "\n", "deleted"},
        {"progress first", 0, Progress + "\n" + english, "deleted"},
        {"user warning", 0, UserWarning + english + Progress + "\n", "deleted"},
        {"driver warning, progress first", 0, DriverWarning + Progress + "\n" + english, "deleted"},
        {"Russian", 0, russian + Progress + "\n", "deleted"},
        {"Russian after warnings", 0, DriverWarning + UserWarning + russian + Progress + "\n",
         "deleted"},
        {"warning, no progress", 0, UserWarning + english, noProgress},
        {"progress cut short", 0, russian + Progress.substr(0, 62) + "\n", noProgress},
        {"progress inside a line", 0, english.substr(0, english.size() - 1) + " " + Progress,
         noProgress},
        {"failed part-way, Russian", 1, failedRussian, exitText},
        {"non-zero exit after the progress", 1, UserWarning + english + Progress + "\n", exitText},
    };
    for (const auto& [what, exitCode, output, expected] : cases) {
        const std::optional<std::string> failure = JudgeSnapshotDelete(exitCode, output);
        EXPECT_EQ(failure ? FirstLine(*failure) : "deleted", expected) << what;
        if (failure) {
            EXPECT_TRUE(failure->ends_with(output)) << what;
        }
    }
}

// What `showvminfo <vm> --machinereadable` prints of a machine, then its snapshots.
std::string MachineInfo(const std::string& name, const std::string& snapshots = "") {
    return "name=\"" + name +
           "\"\nencryption=\"disabled\"\ngroups=\"/\"\nostype=\"Other/Unknown\"\n"
           "UUID=\"" +
           OtherUuid + "\"\nCfgFile=\"/home/u/VirtualBox VMs/" + name + "/" + name +
           ".vbox\"\nmemory=128\nVMState=\"poweroff\"\n" + snapshots;
}

// A list: the depth of its tree, "no snapshots", or the failure's first line; and whether
// showvminfo was asked.
std::pair<std::string, bool> ListVerdict(const CommandRun& list, const CommandRun& info) {
    bool asked = false;
    try {
        const SnapshotTree tree = JudgeSnapshotListRun(list, [&] {
            asked = true;
            return info;
        });
        if (tree.snapshots.empty())
            return {"no snapshots", asked};
        return {"depth " + std::to_string(tree.CurrentDepth()), asked};
    } catch (const std::string& failure) {
        EXPECT_TRUE(failure.ends_with(list.output)) << failure;
        return {FirstLine(failure), asked};
    }
}

TEST(VBoxManageShapesTest, NoSnapshotsIsToldApartFromAFailureWithoutReadingItsWords) {
    const std::string listing = "SnapshotName=\"s1\"\nSnapshotUUID=\"" + Uuid +
                                "\"\nCurrentSnapshotName=\"s1\"\nCurrentSnapshotUUID=\"" + Uuid +
                                "\"\nCurrentSnapshotNode=\"SnapshotName\"\n";
    const CommandRun noSnapshots{0, MachineInfo("Build Box")};
    const std::string english = "This machine does not have any snapshots\n";
    const std::string russian = "У этой машины нет снимков\n";
    const std::string unknown =
        "VBoxManage: error: Could not find a registered machine named 'Build Box'\n"
        "VBoxManage: error: Details: code VBOX_E_OBJECT_NOT_FOUND (0x80bb0001), component "
        "VirtualBoxWrap, interface IVirtualBox, callee nsISupports\n";
    const std::string exitText = "Child process did not exit correctly while listing snapshots.";
    const std::string noListing = "Snapshot list command did not output the expected result.";
    const std::tuple<const char*, CommandRun, CommandRun, std::string, bool> cases[] = {
        {"a listing", {0, listing}, noSnapshots, "depth 1", false},
        {"a listing after warnings",
         {0, DriverWarning + UserWarning + listing},
         noSnapshots,
         "depth 1",
         false},
        {"English", {1, english}, noSnapshots, "no snapshots", true},
        {"English after a warning",
         {1, UserWarning + english},
         {0, UserWarning + noSnapshots.output},
         "no snapshots",
         true},
        {"Russian", {1, russian}, noSnapshots, "no snapshots", true},
        {"Russian after warnings",
         {1, DriverWarning + UserWarning + russian},
         {0, DriverWarning + UserWarning + noSnapshots.output},
         "no snapshots",
         true},
        {"CR LF",
         {1, russian},
         {0, "name=\"a\"\r\nUUID=\"" + OtherUuid + "\"\r\n"},
         "no snapshots",
         true},
        // The words alone never decide.
        {"unknown machine", {1, unknown}, {1, unknown}, exitText, true},
        {"English, but showvminfo failed", {1, english}, {1, unknown}, exitText, true},
        {"English, but showvminfo lists snapshots",
         {1, english},
         {0, MachineInfo("Build Box", listing)},
         exitText,
         true},
        {"English, but an inaccessible machine",
         {1, english},
         {0, "name=\"<inaccessible>\"\nUUID=\"" + OtherUuid + "\"\n"},
         exitText,
         true},
        {"English, but showvminfo shows no machine", {1, english}, {0, english}, exitText, true},
        {"English with exit code 0", {0, english}, noSnapshots, "no snapshots", true},
        {"nothing with exit code 0", {0, UserWarning}, {0, unknown}, noListing, true},
        // A listing does not make a failed run succeed.
        {"a listing with exit code 1", {1, listing}, {1, unknown}, exitText, true},
    };
    for (const auto& [what, list, info, expected, asksInfo] : cases)
        EXPECT_EQ(ListVerdict(list, info), std::pair(expected, asksInfo)) << what;
}

// After a take whose output names no UUID in English, the machine's current snapshot is the
// new one: only when it bears the take's name, and is the UUID the output names if it names any.
TEST(VBoxManageShapesTest, TheNewSnapshotIsTheCurrentOneOnlyWhenNameAndOutputAgree) {
    const auto tree = [](const std::string& currentName, const std::string& currentUuid) {
        SnapshotTree snapshots;
        snapshots.snapshots.push_back({"s0", OtherUuid, "", "", std::nullopt, {}, 1});
        if (currentUuid != OtherUuid)
            snapshots.snapshots.push_back({currentName, currentUuid, "", "-1", 0, {}, 2});
        snapshots.current = snapshots.snapshots.size() - 1;
        return snapshots;
    };
    const std::string russian = Progress + "\nСнимок сделан. UUID: " + Uuid + "\n";
    const std::string upper = "6F1C2A3B-0D4E-4F5A-8B6C-7D8E9F0A1B2C";
    const std::tuple<const char*, SnapshotTree, std::string, std::optional<std::string>> cases[] = {
        {"named in the output", tree("s1", Uuid), russian, Uuid},
        {"named in capitals", tree("s1", Uuid), Progress + "\nUUID: " + upper + "\n", Uuid},
        {"no UUID in the output", tree("s1", Uuid), UserWarning + Progress + "\n", Uuid},
        {"another program's take came between", tree("s1", OtherUuid),
         Progress + "\nСнимок сделан. UUID: " + Uuid + "\n", std::nullopt},
        {"the current one bears another name", tree("s2", Uuid), russian, std::nullopt},
        {"the output names another UUID", tree("s1", Uuid),
         Progress + "\nСнимок сделан. UUID: " + OtherUuid + "\n", std::nullopt},
        {"a UUID only inside a longer run", tree("s1", Uuid), Progress + "\nx" + Uuid + "0\n",
         Uuid},
        {"no current snapshot", SnapshotTree(), russian, std::nullopt},
    };
    for (const auto& [what, afterTake, output, expected] : cases)
        EXPECT_EQ(TakenSnapshotUuidFromList(afterTake, "s1", output), expected) << what;
}

TEST(VBoxManageShapesTest, InaccessibleMachinesAreLeftOutOfTheMachineListAndCounted) {
    const std::string output = DriverWarning + UserWarning + "\"Build Box\" {" + Uuid +
                               "}\n\"<inaccessible>\" {" + OtherUuid + "}\r\n\"Maschine ä\" {1}\n";
    const MachineList machines = ParseMachineList(output);
    EXPECT_EQ(machines.names, (std::vector<std::string>{"Build Box", "Maschine ä"}));
    EXPECT_EQ(machines.inaccessible, std::vector<std::string>{"{" + OtherUuid + "}"});
    EXPECT_EQ(JudgeListVmsRun(0, output), std::nullopt);
}

} // namespace
