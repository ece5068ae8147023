// "standin ..." commands: reset, set, unset, log, snapshots, fill. Tests drive the stand-in with
// them; they are not recorded in the invocation log.
#include "Clock.h"
#include "CommandOutput.h"
#include "Commands.h"
#include "Encoding.h"
#include "Faults.h"
#include "StateStore.h"
#include "Uuid.h"

namespace VBoxManageStandin {

namespace {

constexpr const char* InaccessibleKey = "machine.inaccessible";

int Refuse(const std::string& message, int exitCode = SyntaxExitCode) {
    WriteErr("VBoxManage standin: " + message + "\n");
    return exitCode;
}

std::string HexOrDash(const std::string& bytes) {
    return bytes.empty() ? "-" : HexEncode(bytes);
}

int SetInaccessible(const std::string& machineName) {
    LockedState state;
    if (machineName.empty()) {
        for (auto& machine : state.Data().machines)
            machine.accessible = true;
        state.Save();
        return 0;
    }
    Machine* machine = state.Data().FindMachine(machineName);
    if (machine == nullptr)
        return Refuse("no machine named '" + machineName + "'", 1);
    machine->accessible = false;
    state.Save();
    return 0;
}

int Set(const std::string& key, const std::string& value) {
    if (key == InaccessibleKey)
        return SetInaccessible(value);
    if (const std::string problem = CheckFault(key, value); !problem.empty())
        return Refuse(problem);
    LockedState state;
    if (value.empty())
        state.Data().faults.erase(key);
    else
        state.Data().faults[key] = value;
    state.Save();
    return 0;
}

int Reset() {
    LockedState state;
    state.Data() = State();
    state.Save();
    return 0;
}

int PrintLog() {
    std::string out;
    {
        LockedState state;
        for (const auto& invocation : state.Data().invocations) {
            out += std::to_string(invocation.startMs) + ' ' +
                   (invocation.endMs ? std::to_string(*invocation.endMs) : "-") + ' ' +
                   (invocation.exitCode ? std::to_string(*invocation.exitCode) : "-") + ' ' +
                   std::to_string(invocation.pid);
            for (const auto& arg : invocation.argv)
                out += ' ' + HexOrDash(arg);
            out += '\n';
        }
    }
    WriteOut(out);
    return 0;
}

int PrintSnapshots(const std::string& vm) {
    std::string out;
    {
        LockedState state;
        const Machine* machine = state.Data().FindMachine(vm);
        if (machine == nullptr)
            return Refuse("no machine named '" + vm + "'", 1);
        for (const auto& snapshot : state.Data().snapshots) {
            if (snapshot.machineUuid != machine->uuid)
                continue;
            out += snapshot.uuid + ' ' + (snapshot.parentUuid.empty() ? "-" : snapshot.parentUuid) +
                   ' ' + std::to_string(snapshot.takenMs) + ' ' + HexOrDash(snapshot.name) + ' ' +
                   HexOrDash(snapshot.description) + ' ' +
                   (snapshot.uuid == machine->currentSnapshotUuid ? "current" : "-") + '\n';
        }
    }
    WriteOut(out);
    return 0;
}

// Adds a chain of snapshots below the current one, as that many takes would, but at once and
// without logging: tests reach the depth limit without 250 runs.
int Fill(const std::string& vm, const std::string& countText, const std::string& prefix) {
    const bool digits = !countText.empty() && countText.size() <= 4 &&
                        countText.find_first_not_of("0123456789") == std::string::npos;
    if (!digits)
        return Refuse("fill takes a count from 0 to 9999");
    const long long count = std::stoll(countText);
    LockedState state;
    Machine* machine = state.Data().FindMachine(vm);
    if (machine == nullptr)
        return Refuse("no machine named '" + vm + "'", 1);
    if (state.Data().Depth(machine->currentSnapshotUuid) + count > MaxSnapshotDepth)
        return Refuse(
            "fill would nest more than " + std::to_string(MaxSnapshotDepth) + " snapshots", 1);
    const long long now = NowMs();
    for (long long i = 1; i <= count; ++i) {
        const std::string uuid = NewUuid();
        state.Data().snapshots.push_back({machine->uuid, uuid, machine->currentSnapshotUuid, now,
                                          prefix + std::to_string(i), ""});
        machine->currentSnapshotUuid = uuid;
    }
    state.Save();
    return 0;
}

} // namespace

int RunStandinCommand(const std::vector<std::string>& args) {
    const std::string command = args.size() > 1 ? args[1] : "";
    const size_t count = args.size() > 2 ? args.size() - 2 : 0; // arguments after the command
    if (command == "reset" && count == 0)
        return Reset();
    if (command == "set" && count == 2)
        return Set(args[2], args[3]);
    if (command == "unset" && count == 1)
        return Set(args[2], "");
    if (command == "log" && count == 0)
        return PrintLog();
    if (command == "snapshots" && count == 1)
        return PrintSnapshots(args[2]);
    if (command == "fill" && count == 3)
        return Fill(args[2], args[3], args[4]);
    return Refuse("usage: standin reset | set <key> <value> | unset <key> | log | snapshots <vm> | "
                  "fill <vm> <count> <name prefix>");
}

} // namespace VBoxManageStandin
