#include "vm/VmControl.h"

#include "support/Guarded.h"
#include "support/StringUtils.h"
#include "vm/CommandLine.h"
#include "vm/FailureDetail.h"
#include "vm/Uuid.h"
#include "vm/VBoxManageNames.h"

namespace Tarnwick::Vm {
namespace {

std::string_view WithoutLineEnd(std::string_view text) {
    while (text.ends_with('\n') || text.ends_with('\r'))
        text.remove_suffix(1);
    return text;
}

// The text after a line end at `at` ("\n" or "\r\n"); none when no line ends there.
std::optional<std::string_view> AfterLineEnd(std::string_view text, std::size_t at) {
    for (const std::string_view lineEnd : {"\n", "\r\n"}) {
        if (text.substr(at).starts_with(lineEnd))
            return text.substr(at + lineEnd.size());
    }
    return std::nullopt;
}

} // namespace

std::string VBoxManageCommand(const std::string& vboxFolder) {
    std::string folder = vboxFolder;
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return CommandLine::QuoteArgument(folder + VBoxManagePathSeparator + VBoxManageExecutableName);
}

std::string SnapshotCommandLine(const std::string& vboxFolder, const std::string& vmName,
                                const std::string& snapshotPrefix, std::int32_t snapshotNumber) {
    return VBoxManageCommand(vboxFolder) + " snapshot " + CommandLine::QuoteArgument(vmName) +
           " take " + CommandLine::QuoteArgument(snapshotPrefix + std::to_string(snapshotNumber)) +
           " --pause";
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

std::optional<std::string> JudgeSnapshotRun(std::int32_t exitCode, const std::string& output) {
    if (exitCode != 0)
        return WithExitCodeAndOutput(
            "Child process did not exit correctly while taking a snapshot.", exitCode, output);
    if (!output.starts_with(SnapshotProgressText))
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

std::optional<std::string> JudgeSnapshotDelete(std::int32_t exitCode, const std::string& output,
                                               std::string_view snapshotUuid) {
    if (exitCode != 0)
        return WithExitCodeAndOutput(
            "Child process did not exit correctly while deleting a snapshot.", exitCode, output);
    if (output.starts_with(SnapshotProgressText))
        return std::nullopt;
    const std::string_view text = output;
    const std::string announced = "(" + std::string(snapshotUuid) + ")";
    for (std::size_t at = text.find(announced); !snapshotUuid.empty() && at != text.npos;
         at = text.find(announced, at + 1)) {
        const std::optional<std::string_view> next = AfterLineEnd(text, at + announced.size());
        if (next && next->starts_with(SnapshotProgressText))
            return std::nullopt;
    }
    return WithOutput("Delete snapshot command did not output the expected result.", output);
}

SnapshotTree JudgeSnapshotListRun(std::int32_t exitCode, const std::string& output) {
    if (WithoutLineEnd(output) == NoSnapshotsText)
        return SnapshotTree();
    if (exitCode != 0)
        Raise(WithExitCodeAndOutput("Child process did not exit correctly while listing snapshots.",
                                    exitCode, output));
    std::optional<SnapshotTree> tree = ParseSnapshotList(output);
    if (!tree)
        Raise(WithOutput("Snapshot list command did not output the expected result.", output));
    return std::move(*tree);
}

std::optional<std::string> JudgeListVmsRun(std::int32_t exitCode, const std::string& output) {
    if (exitCode != 0)
        return WithExitCodeAndOutput(
            "Child process did not exit correctly while getting virtual machine names.", exitCode,
            output);
    return std::nullopt;
}

std::vector<std::string> ParseVmNames(const std::string& listOutput) {
    std::vector<std::string> lines;
    if (!SplitStrings(lines, listOutput))
        Raise("Could not parse VM names list.");
    std::vector<std::string> names;
    names.reserve(lines.size());
    for (const std::string& line : lines) {
        const std::size_t first = line.find('"');
        const std::size_t last = line.rfind('"');
        if (first == std::string::npos || last <= first)
            continue;
        names.emplace_back(line, first + 1, last - first - 1);
    }
    return names;
}

} // namespace Tarnwick::Vm
