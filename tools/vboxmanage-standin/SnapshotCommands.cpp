// snapshot <vm> take | list | delete.
#include "Clock.h"
#include "CommandOutput.h"
#include "Commands.h"
#include "Faults.h"
#include "OutputSettings.h"
#include "StateStore.h"
#include "Uuid.h"

#include <algorithm>
#include <optional>

namespace VBoxManageStandin {

namespace {

void WriteSnapshotUnknownMachine(const std::string& vm) {
    WriteUnknownMachine(vm, "\"FindMachine(Bstr(a->argv[0]).raw(), machine.asOutParam())\" at "
                            "line 572 of file VBoxManageSnapshot.cpp");
}

void WriteDepthLimit(const std::string& machineName, bool showProgress) {
    ShowFailedProgress("VBOX_E_INVALID_OBJECT_STATE", showProgress);
    WriteVBoxErrors({Message("Failed to take snapshot"),
                     "Cannot take another snapshot for machine '" + machineName +
                         "', because it exceeds the maximum snapshot depth limit. Please delete "
                         "some earlier snapshot which you no longer need",
                     "Details: code VBOX_E_INVALID_OBJECT_STATE (0x80bb0007), component "
                     "SessionMachine, interface IMachine",
                     "Context: \"RTEXITCODE handleSnapshot(HandlerArg *)\" at line 684 of file "
                     "VBoxManageSnapshot.cpp"});
}

// Another session (the VirtualBox Manager, a backup tool) holds the machine: VBoxManage cannot
// lock it and fails before any progress.
void WriteMachineLocked(const std::string& machineName) {
    WriteVBoxErrors({"The machine '" + machineName +
                         "' is already locked by a session (or being locked or unlocked)",
                     "Details: code VBOX_E_INVALID_OBJECT_STATE (0x80bb0007), component "
                     "MachineWrap, interface IMachine, callee nsISupports",
                     "Context: \"LockMachine(a->session, LockType_Shared)\" at line 616 of "
                     "file VBoxManageSnapshot.cpp"});
}

struct TakeOptions {
    std::string name;
    std::string description;
};

// Parses "take <name> [--description <text>] [--pause|--live]" from args[3] on; on a syntax
// error writes it and returns nothing.
std::optional<TakeOptions> ParseTake(const std::vector<std::string>& args) {
    if (args.size() < 4) {
        SyntaxError("Missing snapshot name");
        return std::nullopt;
    }
    TakeOptions options{args[3], ""};
    for (size_t i = 4; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--description" || option == "-description" || option == "-desc") {
            if (i + 1 >= args.size()) {
                SyntaxError("Missing the value for option " + option);
                return std::nullopt;
            }
            options.description = args[++i];
        } else if (option != "--pause" && option != "--live") {
            SyntaxError(option.rfind('-', 0) == 0 ? "Unknown option: " + option
                                                  : "Invalid parameter '" + option + "'");
            return std::nullopt;
        }
    }
    return options;
}

int Take(const std::vector<std::string>& args, const InvocationId& invocation) {
    const auto options = ParseTake(args);
    if (!options)
        return SyntaxExitCode;
    const std::string& vm = args[1];

    CommandFaults faults;
    std::string machineUuid;
    std::string machineName;
    bool tooDeep = false;
    bool locked = false;
    {
        LockedState state;
        faults = FaultsFor(state.Data(), "take");
        if (const Machine* machine = state.Data().FindMachine(vm)) {
            machineUuid = machine->uuid;
            machineName = machine->name;
            tooDeep = state.Data().Depth(machine->currentSnapshotUuid) >= MaxSnapshotDepth;
            locked = UseUpLockedRun(state.Data(), "take");
            if (locked)
                state.Save();
        }
    }
    if (machineUuid.empty()) {
        WriteSnapshotUnknownMachine(vm);
        return FinishCommand(1, faults);
    }
    if (locked) {
        WriteMachineLocked(machineName);
        return FinishCommand(1, faults);
    }
    if (faults.hang) {
        if (!faults.noProgress)
            WriteErr("0%...");
        SleepForever();
    }
    if (tooDeep) {
        WriteDepthLimit(machineName, !faults.noProgress);
        return FinishCommand(1, faults);
    }

    ShowProgress(faults.durationMs, !faults.noProgress);

    const std::string uuid = NewUuid();
    bool machineGone = false;
    {
        // The snapshot becomes the child of whatever is current now: parallel takes of one
        // machine form a chain in the order they finish.
        LockedState state;
        Machine* machine = state.Data().FindMachineByUuid(machineUuid);
        machineGone = machine == nullptr;
        tooDeep =
            !machineGone && state.Data().Depth(machine->currentSnapshotUuid) >= MaxSnapshotDepth;
        if (!machineGone && !tooDeep) {
            state.Data().snapshots.push_back({machineUuid, uuid, machine->currentSnapshotUuid,
                                              invocation.startMs, options->name,
                                              options->description});
            machine->currentSnapshotUuid = uuid;
            state.Save();
        }
    }
    if (machineGone) {
        WriteSnapshotUnknownMachine(vm);
        return FinishCommand(1, faults);
    }
    if (tooDeep) {
        WriteDepthLimit(machineName, false);
        return FinishCommand(1, faults);
    }
    WriteOut(Message("Snapshot taken. UUID: %s\n", {uuid}));
    return FinishCommand(0, faults);
}

void AppendTree(const State& state, const Machine& machine, const Snapshot& snapshot,
                const std::string& suffix, bool machineReadable, std::string& out) {
    const bool current = snapshot.uuid == machine.currentSnapshotUuid;
    if (machineReadable) {
        out += "SnapshotName" + suffix + "=\"" + snapshot.name + "\"\n";
        out += "SnapshotUUID" + suffix + "=\"" + snapshot.uuid + "\"\n";
        if (!snapshot.description.empty())
            out += "SnapshotDescription" + suffix + "=\"" + snapshot.description + "\"\n";
    } else {
        const auto depth = static_cast<std::size_t>(std::count(suffix.begin(), suffix.end(), '-'));
        const std::string indent(3 * depth + 3, ' ');
        out += indent + "Name: " + snapshot.name + " (UUID: " + snapshot.uuid + ")" +
               (current ? " *" : "") + "\n";
        if (!snapshot.description.empty())
            out += indent + "Description:\n" + snapshot.description + "\n";
    }
    const auto children = state.Children(machine.uuid, snapshot.uuid);
    for (size_t i = 0; i < children.size(); ++i) {
        AppendTree(state, machine, *children[i], suffix + "-" + std::to_string(i + 1),
                   machineReadable, out);
    }
}

// The node name ("SnapshotName-1-2") of a snapshot in the machine-readable listing.
std::string NodeName(const State& state, const Machine& machine, const std::string& uuid) {
    std::string suffix;
    std::string at = uuid;
    for (;;) {
        const Snapshot* snapshot = nullptr;
        for (const auto& candidate : state.snapshots) {
            if (candidate.uuid == at)
                snapshot = &candidate;
        }
        if (snapshot == nullptr || snapshot->parentUuid.empty())
            break;
        const auto siblings = state.Children(machine.uuid, snapshot->parentUuid);
        const auto position = std::find(siblings.begin(), siblings.end(), snapshot);
        suffix = "-" + std::to_string(position - siblings.begin() + 1) + suffix;
        at = snapshot->parentUuid;
    }
    return "SnapshotName" + suffix;
}

int List(const std::vector<std::string>& args) {
    bool machineReadable = false;
    for (size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "--machinereadable" || args[i] == "-m")
            machineReadable = true;
        else if (args[i] != "--details" && args[i] != "-d")
            return SyntaxError("Unknown option: " + args[i]);
    }
    std::string out;
    bool found = false;
    {
        LockedState state;
        const Machine* machine = state.Data().FindMachine(args[1]);
        found = machine != nullptr;
        if (found && machineReadable) {
            out = MachineReadableSnapshots(state.Data(), *machine);
        } else if (found) {
            for (const auto* root : state.Data().Children(machine->uuid, ""))
                AppendTree(state.Data(), *machine, *root, "", false, out);
        }
    }
    if (!found) {
        WriteSnapshotUnknownMachine(args[1]);
        return 1;
    }
    if (out.empty()) {
        WriteOut(Message("This machine does not have any snapshots\n"));
        return 1;
    }
    WriteOut(out);
    return 0;
}

void WriteUnknownSnapshot(const std::string& snapshot) {
    WriteVBoxErrors({"Could not find a snapshot named '" + snapshot + "'",
                     "Details: code VBOX_E_OBJECT_NOT_FOUND (0x80bb0001), component "
                     "MachineWrap, interface IMachine, callee nsISupports",
                     "Context: \"FindSnapshot(Bstr(a->argv[2]).raw(), "
                     "pSnapshot.asOutParam())\" at line 734 of file VBoxManageSnapshot.cpp"});
}

// A delete that VirtualBox refuses part-way, e.g. when merging the disk images fails.
void WriteFailedDelete(const std::string& machineName, bool showProgress) {
    ShowFailedProgress("VBOX_E_INVALID_OBJECT_STATE", showProgress);
    WriteVBoxErrors({Message("Snapshot operation failed"),
                     "Hard disk '" + machineName + ".vdi' has more than one child hard disk (2)",
                     "Details: code VBOX_E_INVALID_OBJECT_STATE (0x80bb0007), component "
                     "MediumWrap, interface IMedium",
                     "Context: \"RTEXITCODE handleSnapshot(HandlerArg *)\" at line 884 of file "
                     "VBoxManageSnapshot.cpp"});
}

int Delete(const std::vector<std::string>& args) {
    if (args.size() != 4)
        return SyntaxError("Expecting snapshot name only");
    CommandFaults faults;
    std::string machineUuid;
    std::string machineName;
    std::string name;
    std::string uuid;
    bool locked = false;
    {
        LockedState state;
        faults = FaultsFor(state.Data(), "delete");
        if (Machine* machine = state.Data().FindMachine(args[1])) {
            machineUuid = machine->uuid;
            machineName = machine->name;
            if (const Snapshot* snapshot = state.Data().FindSnapshot(machine->uuid, args[3])) {
                name = snapshot->name;
                uuid = snapshot->uuid;
            }
            locked = UseUpLockedRun(state.Data(), "delete");
            if (locked)
                state.Save();
        }
    }
    if (machineUuid.empty()) {
        WriteSnapshotUnknownMachine(args[1]);
        return FinishCommand(1, faults);
    }
    if (locked) {
        WriteMachineLocked(machineName);
        return FinishCommand(1, faults);
    }
    if (uuid.empty()) {
        WriteUnknownSnapshot(args[3]);
        return FinishCommand(1, faults);
    }
    // VirtualBox announces the delete on stdout before its progress on stderr.
    WriteOut(Message("Deleting snapshot '%s' (%s)\n", {name, uuid}));
    if (faults.hang) {
        if (!faults.noProgress)
            WriteErr("0%...");
        SleepForever();
    }
    if (faults.fail) {
        WriteFailedDelete(machineName, !faults.noProgress);
        return FinishCommand(1, faults);
    }
    ShowProgress(faults.durationMs, !faults.noProgress);

    bool deleted = false;
    {
        LockedState state;
        State& data = state.Data();
        Machine* machine = data.FindMachineByUuid(machineUuid);
        if (machine != nullptr && data.FindSnapshot(machineUuid, uuid) != nullptr) {
            // Snapshots only ever form a chain here (there is no restore), so the deleted one
            // has at most one child; it moves up to the deleted snapshot's parent, and so does
            // the current state when it was this snapshot.
            const std::string parent = data.FindSnapshot(machineUuid, uuid)->parentUuid;
            for (auto& other : data.snapshots) {
                if (other.machineUuid == machineUuid && other.parentUuid == uuid)
                    other.parentUuid = parent;
            }
            if (machine->currentSnapshotUuid == uuid)
                machine->currentSnapshotUuid = parent;
            std::erase_if(data.snapshots, [&](const auto& s) { return s.uuid == uuid; });
            state.Save();
            deleted = true;
        }
    }
    if (!deleted) {
        // Deleted by another run while this one showed its progress.
        WriteUnknownSnapshot(uuid);
        return FinishCommand(1, faults);
    }
    return FinishCommand(0, faults);
}

} // namespace

std::string MachineReadableSnapshots(const State& state, const Machine& machine) {
    std::string out;
    for (const auto* root : state.Children(machine.uuid, ""))
        AppendTree(state, machine, *root, "", true, out);
    for (const auto& snapshot : state.snapshots) {
        if (snapshot.machineUuid != machine.uuid || snapshot.uuid != machine.currentSnapshotUuid)
            continue;
        out += "CurrentSnapshotName=\"" + snapshot.name + "\"\n";
        out += "CurrentSnapshotUUID=\"" + snapshot.uuid + "\"\n";
        out += "CurrentSnapshotNode=\"" + NodeName(state, machine, snapshot.uuid) + "\"\n";
    }
    return out;
}

int SnapshotCommand(const std::vector<std::string>& args, const InvocationId& invocation) {
    if (args.size() < 3)
        return SyntaxError("Not enough parameters");
    const std::string& subcommand = args[2];
    if (subcommand == "take")
        return Take(args, invocation);
    if (subcommand == "list")
        return List(args);
    if (subcommand == "delete")
        return Delete(args);
    return SyntaxError("Invalid parameter '" + subcommand + "'");
}

} // namespace VBoxManageStandin
