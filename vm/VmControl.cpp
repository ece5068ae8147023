#include "vm/VmControl.h"

#include "app/AppConstants.h"
#include "support/Guarded.h"
#include "support/StringUtils.h"
#include "vm/CommandLine.h"

namespace Tarnwick::VmControl {

std::string VBoxManageCommand(const std::string& vboxFolder) {
    std::string folder = vboxFolder;
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return CommandLine::QuoteArgument(folder + PathSeparator + VBoxManageExecutableName);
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
        return "Child process did not exit correctly while taking a snapshot.";
    if (!output.starts_with(SnapshotProgressText))
        return "Take snapshot command did not output the expected result.\n\nVBoxManage output "
               ":\n" +
               output;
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

std::string BuildVmOptionsMarkup(const std::vector<std::string>& names) {
    if (names.empty())
        return "<option value=\"0\" selected>No machines found</option>";
    std::size_t nameBytes = 0;
    for (const std::string& name : names)
        nameBytes += name.size();
    std::string markup;
    markup.reserve(nameBytes + names.size() * 40);
    std::size_t value = 0;
    for (const std::string& name : names) {
        ++value;
        markup +=
            "<option value=\"" + std::to_string(value) + (value == 1 ? "\" selected>" : "\">");
        // Copy the runs between markup characters whole; those three become references.
        for (std::size_t from = 0; from < name.size();) {
            const std::size_t special = name.find_first_of("&<>", from);
            markup.append(name, from,
                          special == std::string::npos ? std::string::npos : special - from);
            if (special == std::string::npos)
                break;
            markup += name[special] == '&' ? "&amp;" : name[special] == '<' ? "&lt;" : "&gt;";
            from = special + 1;
        }
        markup += "</option>";
    }
    return markup;
}

} // namespace Tarnwick::VmControl
