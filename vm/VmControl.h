#pragma once

#include "vm/SnapshotTree.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tarnwick::Vm {

// The progress text with which a successful snapshot command's output begins.
inline constexpr std::string_view SnapshotProgressText =
    "0%...10%...20%...30%...40%...50%...60%...70%...80%...90%...100%";

// VirtualBox's placeholder in `list vms` for a machine whose settings it cannot read.
inline constexpr std::string_view InaccessibleMachineName = "<inaccessible>";

// The VBoxManage program in `vboxFolder`, quoted: one trailing "/" or "\" of the folder is
// dropped, and the whole path is quoted by the Windows rules (a POSIX folder may hold quotes).
std::string VBoxManageCommand(const std::string& vboxFolder);

// The name a series gives its snapshot: "<prefix><number>", the number in plain decimal.
std::string SnapshotName(const std::string& snapshotPrefix, std::int32_t snapshotNumber);

// How a take runs beyond its name: with a description (one argument, quoted as every argument
// is), and live (the machine keeps running: a snapshot that is only crash-consistent) instead of
// paused.
struct TakeManner {
    std::optional<std::string> description;
    bool live = false;
};

// "<VBoxManage>" snapshot "<vmName>" take "<prefix><number>" [--description "<text>"]
// --pause (or --live)
std::string SnapshotCommandLine(const std::string& vboxFolder, const std::string& vmName,
                                const std::string& snapshotPrefix, std::int32_t snapshotNumber,
                                const TakeManner& manner = {});

// "<VBoxManage>" snapshot "<vmName>" list --machinereadable
std::string SnapshotListCommandLine(const std::string& vboxFolder, const std::string& vmName);

// "<VBoxManage>" snapshot "<vmName>" delete "<uuid>"
std::string SnapshotDeleteCommandLine(const std::string& vboxFolder, const std::string& vmName,
                                      const std::string& snapshotUuid);

// "<VBoxManage>" list vms
std::string ListVmsCommandLine(const std::string& vboxFolder);

// "<VBoxManage>" showvminfo "<vmName>" --machinereadable
std::string ShowVmInfoCommandLine(const std::string& vboxFolder, const std::string& vmName);

// How VBoxManage's output is judged. Real installations print lines that are not the command's
// output before it (VirtualBox 7.0.16 and later warns when LOGNAME or USER does not match the
// effective user; Linux's wrapper script warns when the vboxdrv module is not loaded), and
// VBoxManage 7 words its messages in VirtualBox's UI language. So decisions rest only on what
// never changes: the exit code, the progress text and the machine-readable keys.

// Whether a line of the output begins with the complete progress text (anything may follow
// it on that line, anything may stand on the lines before).
bool HasProgressLine(std::string_view output);

// Why a finished snapshot command failed, or nothing when it succeeded: the exit code must be
// 0 and a line must begin with the progress text. The text carries VBoxManage's output (and a
// non-zero exit code), where VirtualBox says why.
std::optional<std::string> JudgeSnapshotRun(std::int32_t exitCode, const std::string& output);

// The UUID of the snapshot a successful take made, from its English line
// "Snapshot taken. UUID: <uuid>"; none when no line begins so with a well-formed UUID (another
// language, or no such line: TakenSnapshotUuidFromList then decides).
std::optional<std::string> ParseTakenSnapshotUuid(std::string_view output);

// The take's snapshot as the machine's snapshot list after the take shows it: a successful take
// makes its snapshot the current one. Accepted only when the current snapshot bears the name the
// take gave, and, when the take's output holds any well-formed UUIDs (its sentence names the new
// snapshot in every language), only when the current one is among them: a snapshot another
// program took between the take and the list is never mistaken for this one. None otherwise.
std::optional<std::string> TakenSnapshotUuidFromList(const SnapshotTree& afterTake,
                                                     std::string_view snapshotName,
                                                     std::string_view takeOutput);

// Why a finished delete failed, or nothing when it succeeded, judged like a take: exit code 0
// and a line that begins with the progress text (VBoxManage announces the delete on standard
// output and shows its progress on standard error; through the one pipe either may come first).
std::optional<std::string> JudgeSnapshotDelete(std::int32_t exitCode, const std::string& output);

// What a finished VBoxManage command gave.
struct CommandRun {
    std::int32_t exitCode = 0;
    std::string output;
};

// The snapshot tree of a finished `snapshot <vm> list --machinereadable`: exit code 0 and a
// listing (ParseSnapshotList; lines before its first key are not part of it). None otherwise.
std::optional<SnapshotTree> ReadSnapshotListRun(const CommandRun& list);

// Whether a finished `showvminfo <vm> --machinereadable` shows a machine VirtualBox can read
// that has no snapshots: exit code 0, the machine's UUID key, no name key that is the
// inaccessible placeholder, and no snapshot key.
bool ShowsMachineWithoutSnapshots(const CommandRun& info);

// The snapshot tree a finished snapshot list shows. A machine without snapshots says so only in
// words, in VirtualBox's UI language, with exit code 1; so when the list shows no tree,
// `showVmInfo` (which runs `showvminfo <vm> --machinereadable`, asked only then) decides between
// an empty tree and a failure. Raises the failure text: "Child process did not exit correctly
// while listing snapshots." with the exit code and output, or "Snapshot list command did not
// output the expected result." with the output.
SnapshotTree JudgeSnapshotListRun(const CommandRun& list,
                                  const std::function<CommandRun()>& showVmInfo);

// Why a finished `list vms` failed (its exit code is not 0), or nothing.
std::optional<std::string> JudgeListVmsRun(std::int32_t exitCode, const std::string& output);

// The machine names of the `list vms` output, in order: on each line, what lies strictly
// between the first and the last double quote (empty names and duplicates kept); lines with
// fewer than two quotes are skipped. Raises "Could not parse VM names list." when the output
// cannot be split into lines.
std::vector<std::string> ParseVmNames(const std::string& listOutput);

// The machines of a `list vms` output that can be used: a machine whose settings VirtualBox
// cannot read is listed under the placeholder InaccessibleMachineName, which is no name (a take
// by it finds no machine), so it is left out and only counted, by what follows its quotes
// (its "{uuid}").
struct MachineList {
    std::vector<std::string> names;
    std::vector<std::string> inaccessible;
    // Each name's UUID (lower case, without braces), in the order of `names`; empty where the
    // line names none.
    std::vector<std::string> uuids;
};
MachineList ParseMachineList(const std::string& listOutput);

// A machine as `list vms` names it.
struct MachineIdentity {
    std::string name;
    std::string uuid;
};
// The machine a user named by its name or its UUID (any case, with or without braces), or none.
std::optional<MachineIdentity> FindMachine(const MachineList& machines,
                                           const std::string& nameOrUuid);

} // namespace Tarnwick::Vm
