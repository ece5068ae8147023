#pragma once

#include "State.h"

#include <string>
#include <vector>

namespace VBoxManageStandin {

// The running invocation, as recorded in the log.
struct InvocationId {
    long long pid = 0;
    long long startMs = 0;
};

// The VirtualBox commands the stand-in knows; returns the exit code. args is argv[1..].
int RunVBoxManageCommand(const std::vector<std::string>& args, const InvocationId& invocation);

int CreateVmCommand(const std::vector<std::string>& args);
int ListCommand(const std::vector<std::string>& args);
int ShowVmInfoCommand(const std::vector<std::string>& args);
int SnapshotCommand(const std::vector<std::string>& args, const InvocationId& invocation);

// The machine's snapshots as machine-readable keys, as `snapshot <vm> list --machinereadable`
// and `showvminfo <vm> --machinereadable` print them; empty without snapshots.
std::string MachineReadableSnapshots(const State& state, const Machine& machine);

// "standin ..." commands: state and fault control for tests; never logged.
int RunStandinCommand(const std::vector<std::string>& args);

// The log entry of a VirtualBox command: its start is recorded on construction, Finish records
// the end time and exit code. An invocation that never finishes keeps an open entry.
class InvocationRecord {
public:
    InvocationRecord(const std::vector<std::string>& args, long long startMs);
    const InvocationId& Id() const { return id; }
    void Finish(int exitCode) const;

private:
    InvocationId id;
};

} // namespace VBoxManageStandin
