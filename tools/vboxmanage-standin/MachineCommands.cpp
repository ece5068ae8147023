// createvm, list vms and showvminfo.
#include "Clock.h"
#include "CommandOutput.h"
#include "Commands.h"
#include "Faults.h"
#include "StateStore.h"
#include "Uuid.h"

#include <cstdlib>

namespace VBoxManageStandin {

namespace {

std::string DefaultMachineFolder() {
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/VirtualBox VMs";
}

// The settings file a machine would have; two machines may share a name, never this path.
std::string SettingsFilePath(const std::string& baseFolder, const std::string& name) {
    return (baseFolder.empty() ? DefaultMachineFolder() : baseFolder) + "/" + name + "/" + name +
           ".vbox";
}

// A value as `showvminfo --machinereadable` writes it: double quotes and backslashes escaped.
std::string Escaped(const std::string& value) {
    std::string escaped;
    for (const char c : value) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The first keys of `showvminfo --machinereadable` as VirtualBox 7 prints them, then the
// snapshots; an inaccessible machine shows only its placeholder name and UUID.
std::string MachineInfo(const State& state, const Machine& machine) {
    if (!machine.accessible)
        return "name=\"<inaccessible>\"\nUUID=\"" + machine.uuid + "\"\n";
    const std::string settingsFile = SettingsFilePath(machine.settingsFolder, machine.name);
    const std::string folder = settingsFile.substr(0, settingsFile.rfind('/'));
    return "name=\"" + Escaped(machine.name) +
           "\"\nencryption=\"disabled\"\ngroups=\"/\"\nplatformArchitecture=\"x86\"\n"
           "ostype=\"Other/Unknown\"\nUUID=\"" +
           machine.uuid + "\"\nCfgFile=\"" + Escaped(settingsFile) + "\"\nSnapFldr=\"" +
           Escaped(folder + "/Snapshots") + "\"\nLogFldr=\"" + Escaped(folder + "/Logs") +
           "\"\nmemory=128\nVMState=\"poweroff\"\n" + MachineReadableSnapshots(state, machine);
}

} // namespace

int CreateVmCommand(const std::vector<std::string>& args) {
    std::string name;
    std::string baseFolder;
    bool hasName = false;
    bool reg = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        const bool takesValue =
            option == "--name" || option == "--basefolder" || option == "--ostype";
        if (takesValue && i + 1 >= args.size())
            return SyntaxError("Missing the value for option " + option);
        if (option == "--name") {
            name = args[++i];
            hasName = true;
        } else if (option == "--basefolder") {
            baseFolder = args[++i];
        } else if (option == "--ostype") {
            ++i;
        } else if (option == "--register") {
            reg = true;
        } else {
            return SyntaxError("Unknown option: " + option);
        }
    }
    if (!hasName)
        return SyntaxError("Parameter --name is required");

    const std::string settingsFile = SettingsFilePath(baseFolder, name);
    const std::string uuid = NewUuid();
    bool exists = false;
    {
        LockedState state;
        for (const auto& machine : state.Data().machines) {
            const std::string existing = SettingsFilePath(machine.settingsFolder, machine.name);
            exists = exists || existing == settingsFile;
        }
        if (!exists && reg) {
            state.Data().machines.push_back({uuid, name, true, "", baseFolder});
            state.Save();
        }
    }
    if (exists) {
        WriteVBoxErrors(
            {"Machine settings file '" + settingsFile + "' already exists",
             "Details: code VBOX_E_FILE_ERROR (0x80bb0004), component MachineWrap, interface "
             "IMachine",
             "Context: \"CreateMachine(bstrSettingsFile.raw(), bstrName.raw(), "
             "ComSafeArrayAsInParam(groups), bstrOsTypeId.raw(), createFlags.raw(), "
             "machine.asOutParam())\" at line 371 of file VBoxManageMisc.cpp"});
        return 1;
    }
    WriteOut("Virtual machine '" + name + "' is created" + (reg ? " and registered" : "") +
             ".\nUUID: " + uuid + "\nSettings file: '" + settingsFile + "'\n");
    return 0;
}

int ListCommand(const std::vector<std::string>& args) {
    if (args.size() < 2)
        return SyntaxError("Missing subcommand for \"list\" command");
    if (args[1] != "vms")
        return SyntaxError("Unknown subcommand \"" + args[1] + "\" for \"list\" command");
    if (args.size() > 2)
        return SyntaxError("Invalid parameter '" + args[2] + "'");

    CommandFaults faults;
    std::string lines;
    {
        LockedState state;
        faults = FaultsFor(state.Data(), "list");
        for (const auto& machine : state.Data().machines) {
            lines += "\"" + (machine.accessible ? machine.name : std::string("<inaccessible>")) +
                     "\" {" + machine.uuid + "}\n";
        }
    }
    SleepMs(faults.durationMs);
    WriteOut(lines);
    if (faults.hang)
        SleepForever();
    return FinishCommand(0, faults);
}

} // namespace VBoxManageStandin

namespace VBoxManageStandin {

int ShowVmInfoCommand(const std::vector<std::string>& args) {
    if (args.size() < 2)
        return SyntaxError("Missing parameter: machine name or UUID");
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] != "--machinereadable")
            return SyntaxError("Invalid parameter '" + args[i] + "'");
    }
    std::string out;
    {
        LockedState state;
        if (const Machine* machine = state.Data().FindMachine(args[1]))
            out = MachineInfo(state.Data(), *machine);
    }
    if (out.empty()) {
        WriteUnknownMachine(args[1], "\"FindMachine(Bstr(VMNameOrUuid).raw(), "
                                     "machine.asOutParam())\" at line 3152 of file "
                                     "VBoxManageInfo.cpp");
        return 1;
    }
    WriteOut(out);
    return 0;
}

} // namespace VBoxManageStandin
