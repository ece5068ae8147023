#include "vm/VmControl.h"

#include "support/Guarded.h"
#include "support/StringUtils.h"
#include "vm/CommandLine.h"
#include "vm/FailureDetail.h"
#include "vm/VBoxManageNames.h"

namespace Tarnwick::Vm {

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
