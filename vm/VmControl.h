#pragma once

#include "vm/SnapshotTree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tarnwick::Vm {

// The progress text with which a successful snapshot command's output begins.
inline constexpr std::string_view SnapshotProgressText =
    "0%...10%...20%...30%...40%...50%...60%...70%...80%...90%...100%";

// What `snapshot <vm> list` prints, on standard output with exit code 1, for a machine without
// snapshots.
inline constexpr std::string_view NoSnapshotsText = "This machine does not have any snapshots";

// The VBoxManage program in `vboxFolder`, quoted: one trailing "/" or "\" of the folder is
// dropped, and the whole path is quoted by the Windows rules (a POSIX folder may hold quotes).
std::string VBoxManageCommand(const std::string& vboxFolder);

// "<VBoxManage>" snapshot "<vmName>" take "<prefix><number>" --pause
std::string SnapshotCommandLine(const std::string& vboxFolder, const std::string& vmName,
                                const std::string& snapshotPrefix, std::int32_t snapshotNumber);

// "<VBoxManage>" snapshot "<vmName>" list --machinereadable
std::string SnapshotListCommandLine(const std::string& vboxFolder, const std::string& vmName);

// "<VBoxManage>" snapshot "<vmName>" delete "<uuid>"
std::string SnapshotDeleteCommandLine(const std::string& vboxFolder, const std::string& vmName,
                                      const std::string& snapshotUuid);

// "<VBoxManage>" list vms
std::string ListVmsCommandLine(const std::string& vboxFolder);

// Why a finished snapshot command failed, or nothing when it succeeded: the exit code must be
// 0 and the output must begin with the progress text (anything may follow it). The text
// carries VBoxManage's output (and a non-zero exit code), where VirtualBox says why.
std::optional<std::string> JudgeSnapshotRun(std::int32_t exitCode, const std::string& output);

// The UUID of the snapshot a successful take made, from its line
// "Snapshot taken. UUID: <uuid>", which follows the progress text; none when no line begins so
// with a well-formed UUID.
std::optional<std::string> ParseTakenSnapshotUuid(std::string_view output);

// Why a finished delete of the snapshot `snapshotUuid` failed, or nothing when it succeeded,
// judged like a take: exit code 0 and the progress text. VBoxManage announces the delete on
// standard output ("Deleting snapshot '<name>' (<uuid>)") and shows the progress on standard
// error; both share the one pipe, so the progress text may stand first or right after the line
// that ends with the snapshot's UUID in parentheses.
std::optional<std::string> JudgeSnapshotDelete(std::int32_t exitCode, const std::string& output,
                                               std::string_view snapshotUuid);

// The snapshot tree of a finished `snapshot <vm> list --machinereadable`. A machine without
// snapshots (NoSnapshotsText) gives an empty tree, whatever the exit code. Raises the failure
// text when the exit code is not 0 or the output is no listing (ParseSnapshotList).
SnapshotTree JudgeSnapshotListRun(std::int32_t exitCode, const std::string& output);

// Why a finished `list vms` failed (its exit code is not 0), or nothing.
std::optional<std::string> JudgeListVmsRun(std::int32_t exitCode, const std::string& output);

// The machine names of the `list vms` output, in order: on each line, what lies strictly
// between the first and the last double quote (empty names and duplicates kept); lines with
// fewer than two quotes are skipped. Raises "Could not parse VM names list." when the output
// cannot be split into lines.
std::vector<std::string> ParseVmNames(const std::string& listOutput);

} // namespace Tarnwick::Vm
