#include "Commands.h"

#include "Clock.h"
#include "CommandOutput.h"
#include "OutputSettings.h"
#include "Platform.h"
#include "StateStore.h"

namespace VBoxManageStandin {

namespace {

constexpr const char* Version = "7.0.20r163906";

} // namespace

int RunVBoxManageCommand(const std::vector<std::string>& args, const InvocationId& invocation) {
    {
        LockedState state;
        ApplyOutputSettings(state.Data());
    }
    WriteOut(WarningLines());
    if (args.empty())
        return SyntaxError("No command given");
    const std::string& command = args[0];
    if (command == "--version" || command == "-v" || command == "-version") {
        WriteOut(std::string(Version) + "\n");
        return 0;
    }
    if (command == "createvm")
        return CreateVmCommand(args);
    if (command == "list")
        return ListCommand(args);
    if (command == "showvminfo")
        return ShowVmInfoCommand(args);
    if (command == "snapshot")
        return SnapshotCommand(args, invocation);
    return SyntaxError("Invalid command '" + command + "'");
}

InvocationRecord::InvocationRecord(const std::vector<std::string>& args, long long startMs) {
    id = {ProcessId(), startMs};
    LockedState state;
    Invocation invocation;
    invocation.pid = id.pid;
    invocation.startMs = id.startMs;
    invocation.argv = args;
    state.Data().invocations.push_back(std::move(invocation));
    state.Save();
}

void InvocationRecord::Finish(int exitCode) const {
    const long long endMs = NowMs();
    LockedState state;
    // A reset while this command ran has removed its entry; then there is nothing to finish.
    Invocation* invocation = state.Data().FindInvocation(id.pid, id.startMs);
    if (invocation == nullptr)
        return;
    invocation->endMs = endMs;
    invocation->exitCode = exitCode;
    state.Save();
}

} // namespace VBoxManageStandin
