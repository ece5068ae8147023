#pragma once

#include "Platform.h"
#include "State.h"

#include <string>

// The state file beside the executable ("VBoxManage.state") and its lock file
// ("VBoxManage.lock"). Every read-modify-write of the state happens inside one LockedState, so
// parallel invocations never lose each other's changes. Nobody holds it while sleeping or
// writing command output: a slow or hanging invocation never blocks the others.
namespace VBoxManageStandin {

std::string StateFilePath();

class LockedState {
public:
    LockedState(); // waits for the lock, then reads the state (empty when there is no file)
    LockedState(const LockedState&) = delete;
    LockedState& operator=(const LockedState&) = delete;

    State& Data() { return state; }
    // Replaces the state file as a whole (write to a temporary file, then rename), so a reader
    // never sees half a file even if this process dies meanwhile.
    void Save() const;

private:
    FileLock lock;
    State state;
};

} // namespace VBoxManageStandin
