#include "vm/VmControl.h"

#include "support/Guarded.h"
#include "support/StringUtils.h"
#include "vm/CommandLine.h"
#include "vm/FailureDetail.h"
#include "vm/Uuid.h"
#include "vm/VBoxManageNames.h"

#include <algorithm>

namespace Tarnwick::Vm {
namespace {

// Each line of `text` (split at "\n"; a "\r" before it stays), in order, until `visit` answers
// false.
template <class Visit> void ForEachLine(std::string_view text, Visit visit) {
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (!visit(text.substr(start, end - start)))
            return;
        start = end + 1;
    }
}

std::string ToLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool IsUuidCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

// The well-formed UUIDs that stand on their own in `text` (not inside a longer run of hex
// digits and hyphens), lower-cased.
std::vector<std::string> UuidsIn(std::string_view text) {
    constexpr std::size_t uuidLength = 36;
    std::vector<std::string> uuids;
    for (std::size_t at = 0; at + uuidLength <= text.size(); ++at) {
        const bool alone =
            (at == 0 || !IsUuidCharacter(text[at - 1])) &&
            (at + uuidLength == text.size() || !IsUuidCharacter(text[at + uuidLength]));
        if (alone && IsUuid(text.substr(at, uuidLength)))
            uuids.push_back(ToLower(text.substr(at, uuidLength)));
    }
    return uuids;
}

// The raw value of the machine-readable key `key` (`key="value"` at the start of a line), or
// none.
std::optional<std::string_view> KeyValue(std::string_view output, std::string_view key) {
    std::optional<std::string_view> value;
    ForEachLine(output, [&](std::string_view line) {
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!line.starts_with(key) || !line.substr(key.size()).starts_with("=\"") ||
            !line.ends_with('"') || line.size() < key.size() + 3)
            return true;
        value = line.substr(key.size() + 2, line.size() - key.size() - 3);
        return false;
    });
    return value;
}

// Whether a line begins a snapshot key (`SnapshotName="`, `SnapshotName-1-2="`).
bool HasSnapshotKey(std::string_view output) {
    bool found = false;
    ForEachLine(output, [&](std::string_view line) {
        constexpr std::string_view prefix = "SnapshotName";
        if (line.starts_with(prefix)) {
            const std::size_t assign = line.find("=\"");
            const std::string_view path = line.substr(prefix.size(), assign - prefix.size());
            found = assign != std::string_view::npos &&
                    path.find_first_not_of("-0123456789") == std::string_view::npos;
        }
        return !found;
    });
    return found;
}

// The name between the first and the last double quote of a `list vms` line, and what follows
// the last one; none for a line with fewer than two quotes.
std::optional<std::pair<std::string, std::string>> SplitVmLine(const std::string& line) {
    const std::size_t first = line.find('"');
    const std::size_t last = line.rfind('"');
    if (first == std::string::npos || last <= first)
        return std::nullopt;
    return std::pair(line.substr(first + 1, last - first - 1), line.substr(last + 1));
}

std::vector<std::string> VmLines(const std::string& listOutput) {
    std::vector<std::string> lines;
    if (!SplitStrings(lines, listOutput))
        Raise("Could not parse VM names list.");
    return lines;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

std::string VBoxManageCommand(const std::string& vboxFolder) {
    std::string folder = vboxFolder;
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return CommandLine::QuoteArgument(folder + VBoxManagePathSeparator + VBoxManageExecutableName);
}

std::string SnapshotName(const std::string& snapshotPrefix, std::int32_t snapshotNumber) {
    return snapshotPrefix + std::to_string(snapshotNumber);
}

std::string SnapshotCommandLine(const std::string& vboxFolder, const std::string& vmName,
                                const std::string& snapshotPrefix, std::int32_t snapshotNumber,
                                const TakeManner& manner) {
    std::string commandLine =
        VBoxManageCommand(vboxFolder) + " snapshot " + CommandLine::QuoteArgument(vmName) +
        " take " + CommandLine::QuoteArgument(SnapshotName(snapshotPrefix, snapshotNumber));
    if (manner.description)
        commandLine += " --description " + CommandLine::QuoteArgument(*manner.description);
    return commandLine + (manner.live ? " --live" : " --pause");
}

std::string SnapshotListCommandLine(const std::string& vboxFolder, const std::string& vmName) {
    return VBoxManageCommand(vboxFolder) + " snapshot " + CommandLine::QuoteArgument(vmName) +
           " list --machinereadable";
}

std::string SnapshotDeleteCommandLine(const std::string& vboxFolder, const std::string& vmName,
                                      const std::string& snapshotUuid) {
    return VBoxManageCommand(vboxFolder) + " snapshot " + CommandLine::QuoteArgument(vmName) +
           " delete " + CommandLine::QuoteArgument(snapshotUuid);
}

std::string ListVmsCommandLine(const std::string& vboxFolder) {
    return VBoxManageCommand(vboxFolder) + " list vms";
}

std::string ShowVmInfoCommandLine(const std::string& vboxFolder, const std::string& vmName) {
    return VBoxManageCommand(vboxFolder) + " showvminfo " + CommandLine::QuoteArgument(vmName) +
           " --machinereadable";
}

bool HasProgressLine(std::string_view output) {
    bool found = false;
    ForEachLine(output, [&](std::string_view line) {
        found = line.starts_with(SnapshotProgressText);
        return !found;
    });
    return found;
}

std::optional<std::string> JudgeSnapshotRun(std::int32_t exitCode, const std::string& output) {
    if (exitCode != 0)
        return WithExitCodeAndOutput(
            "Child process did not exit correctly while taking a snapshot.", exitCode, output);
    if (!HasProgressLine(output))
        return WithOutput("Take snapshot command did not output the expected result.", output);
    return std::nullopt;
}

std::optional<std::string> ParseTakenSnapshotUuid(std::string_view output) {
    constexpr std::string_view marker = "Snapshot taken. UUID: ";
    constexpr std::size_t uuidLength = 36;
    for (std::size_t at = output.find(marker); at != std::string_view::npos;
         at = output.find(marker, at + 1)) {
        const bool beginsLine = at == 0 || output[at - 1] == '\n' || output[at - 1] == '\r';
        const std::string_view uuid = output.substr(at + marker.size(), uuidLength);
        const std::string_view rest = output.substr(at + marker.size() + uuid.size());
        if (beginsLine && IsUuid(uuid) &&
            (rest.empty() || rest.front() == '\n' || rest.front() == '\r'))
            return std::string(uuid);
    }
    return std::nullopt;
}

std::optional<std::string> TakenSnapshotUuidFromList(const SnapshotTree& afterTake,
                                                     std::string_view snapshotName,
                                                     std::string_view takeOutput) {
    if (!afterTake.current)
        return std::nullopt;
    const SnapshotNode& current = afterTake.snapshots.at(*afterTake.current);
    if (current.name != snapshotName)
        return std::nullopt;
    const std::vector<std::string> named = UuidsIn(takeOutput);
    if (!named.empty() &&
        std::find(named.begin(), named.end(), ToLower(current.uuid)) == named.end())
        return std::nullopt;
    return current.uuid;
}

std::optional<std::string> JudgeSnapshotDelete(std::int32_t exitCode, const std::string& output) {
    if (exitCode != 0)
        return WithExitCodeAndOutput(
            "Child process did not exit correctly while deleting a snapshot.", exitCode, output);
    if (!HasProgressLine(output))
        return WithOutput("Delete snapshot command did not output the expected result.", output);
    return std::nullopt;
}

std::optional<SnapshotTree> ReadSnapshotListRun(const CommandRun& list) {
    if (list.exitCode != 0)
        return std::nullopt;
    return ParseSnapshotList(list.output);
}

bool ShowsMachineWithoutSnapshots(const CommandRun& info) {
    if (info.exitCode != 0)
        return false;
    const std::optional<std::string_view> uuid = KeyValue(info.output, "UUID");
    return uuid && IsUuid(*uuid) && KeyValue(info.output, "name") != InaccessibleMachineName &&
           !HasSnapshotKey(info.output);
}

SnapshotTree JudgeSnapshotListRun(const CommandRun& list,
                                  const std::function<CommandRun()>& showVmInfo) {
    if (std::optional<SnapshotTree> tree = ReadSnapshotListRun(list))
        return std::move(*tree);
    if (ShowsMachineWithoutSnapshots(showVmInfo()))
        return SnapshotTree();
    if (list.exitCode != 0)
        Raise(WithExitCodeAndOutput("Child process did not exit correctly while listing snapshots.",
                                    list.exitCode, list.output));
    Raise(WithOutput("Snapshot list command did not output the expected result.", list.output));
}

std::optional<std::string> JudgeListVmsRun(std::int32_t exitCode, const std::string& output) {
    if (exitCode != 0)
        return WithExitCodeAndOutput(
            "Child process did not exit correctly while getting virtual machine names.", exitCode,
            output);
    return std::nullopt;
}

std::vector<std::string> ParseVmNames(const std::string& listOutput) {
    const std::vector<std::string> lines = VmLines(listOutput);
    std::vector<std::string> names;
    names.reserve(lines.size());
    for (const std::string& line : lines) {
        if (std::optional<std::pair<std::string, std::string>> split = SplitVmLine(line))
            names.push_back(std::move(split->first));
    }
    return names;
}

MachineList ParseMachineList(const std::string& listOutput) {
    MachineList machines;
    for (const std::string& line : VmLines(listOutput)) {
        std::optional<std::pair<std::string, std::string>> split = SplitVmLine(line);
        if (!split)
            continue;
        if (split->first == InaccessibleMachineName)
            machines.inaccessible.push_back(Trimmed(split->second));
        else {
            machines.names.push_back(std::move(split->first));
            std::string uuid = Trimmed(split->second);
            if (uuid.size() == 38 && uuid.front() == '{' && uuid.back() == '}')
                uuid = uuid.substr(1, 36);
            machines.uuids.push_back(IsUuid(uuid) ? ToLower(uuid) : std::string());
        }
    }
    return machines;
}

std::optional<MachineIdentity> FindMachine(const MachineList& machines,
                                           const std::string& nameOrUuid) {
    // A name first: VirtualBox itself takes a name that looks like a UUID by its name.
    for (std::size_t at = 0; at < machines.names.size(); ++at)
        if (machines.names[at] == nameOrUuid && !machines.uuids[at].empty())
            return MachineIdentity{machines.names[at], machines.uuids[at]};
    std::string uuid = nameOrUuid;
    if (uuid.size() == 38 && uuid.front() == '{' && uuid.back() == '}')
        uuid = uuid.substr(1, 36);
    if (!IsUuid(uuid))
        return std::nullopt;
    uuid = ToLower(uuid);
    for (std::size_t at = 0; at < machines.uuids.size(); ++at)
        if (machines.uuids[at] == uuid)
            return MachineIdentity{machines.names[at], uuid};
    return std::nullopt;
}

} // namespace Tarnwick::Vm
