#pragma once

#include "State.h"

#include <optional>
#include <string>

// Injected faults, kept in the state as "<command>.<name>" keys: "take." for snapshot take,
// "list." for list, "delete." for snapshot delete.
namespace VBoxManageStandin {

struct CommandFaults {
    long long durationMs = 0;      // how long the command works (take: spread over the progress)
    std::optional<int> exitCode;   // replaces the command's own exit code
    bool noProgress = false;       // take and delete: no progress text at all
    std::string extraOutput;       // written to stdout after the normal output, verbatim
    long long hugeOutputBytes = 0; // filler bytes written to stdout after that
    bool nonUtf8 = false;          // a line of invalid UTF-8 written to stdout after that
    bool hang = false;             // begins its output, then never exits
    bool fail = false;             // delete only: fails as VirtualBox does, the snapshot stays
};

// Whether this run of `command` ("take", "delete") finds the machine locked by another session:
// while "<command>.locked" counts runs, each run uses one up. Saving the state is the caller's.
bool UseUpLockedRun(State& state, const std::string& command);

// Empty text when the key and value may be stored (an empty value clears the key); otherwise
// why not.
std::string CheckFault(const std::string& key, const std::string& value);

CommandFaults FaultsFor(const State& state, const std::string& command);

// The invalid UTF-8 line that non_utf8 writes.
extern const char* const NonUtf8Line;

} // namespace VBoxManageStandin
