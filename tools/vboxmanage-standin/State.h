#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// Everything the stand-in remembers between runs: registered machines, their snapshots, the
// injected faults and the log of invocations.
namespace VBoxManageStandin {

// VirtualBox refuses a snapshot whose parent already lies this deep.
constexpr int MaxSnapshotDepth = 250;

struct Machine {
    std::string uuid;
    std::string name;
    bool accessible = true;
    std::string currentSnapshotUuid; // empty: no snapshot yet
    std::string settingsFolder;      // createvm --basefolder; empty: the default folder
};

struct Snapshot {
    std::string machineUuid;
    std::string uuid;
    std::string parentUuid; // empty for the root snapshot
    long long takenMs = 0;  // milliseconds since the epoch
    std::string name;
    std::string description;
};

struct Invocation {
    long long pid = 0;
    long long startMs = 0;
    std::optional<long long> endMs;
    std::optional<int> exitCode;
    std::vector<std::string> argv; // argv[1..], exact bytes
};

struct State {
    std::vector<Machine> machines;   // registration order
    std::vector<Snapshot> snapshots; // taking order
    std::map<std::string, std::string> faults;
    std::vector<Invocation> invocations; // starting order

    // Looks a machine up as VirtualBox does: by UUID, or by name when it is accessible
    // (an inaccessible machine has no readable name).
    Machine* FindMachine(const std::string& nameOrUuid);
    Machine* FindMachineByUuid(const std::string& uuid);
    Snapshot* FindSnapshot(const std::string& machineUuid, const std::string& nameOrUuid);
    // Nesting depth of a snapshot: 1 for the root, 0 for "no snapshot".
    int Depth(const std::string& snapshotUuid) const;
    std::vector<const Snapshot*> Children(const std::string& machineUuid,
                                          const std::string& parentUuid) const;
    Invocation* FindInvocation(long long pid, long long startMs);
};

std::string SerializeState(const State& state);
// Throws std::runtime_error on a malformed line.
State ParseState(const std::string& text);

} // namespace VBoxManageStandin
