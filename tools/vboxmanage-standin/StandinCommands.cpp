// "standin ..." commands: reset, set, unset, log, snapshots. Tests drive the stand-in with them;
// they are not recorded in the invocation log.
#include "CommandOutput.h"
#include "Commands.h"
#include "Encoding.h"
#include "Faults.h"
#include "StateStore.h"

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
    return Refuse("usage: standin reset | set <key> <value> | unset <key> | log | snapshots <vm>");
}

} // namespace VBoxManageStandin
