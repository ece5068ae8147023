#pragma once

#include "schedule/Calendar.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace Tarnwick::Schedule {

// How the last run of a schedule ended, as its record keeps it.
struct LastRun {
    std::time_t started = 0;
    std::time_t ended = 0;
    int exitCode = 0;   // tarnwick-cli's exit code of the run
    std::string result; // one line for people: "1 taken", "failed: ..."
    bool operator==(const LastRun&) const = default;
};

// One schedule: a machine, when, what one run does, and which of its own snapshots it keeps.
struct Schedule {
    std::string id; // 8 lower-case hex digits, never reused
    std::string vmUuid;
    std::string vmName; // as it was when the schedule was made; runs go by the UUID
    Calendar when;
    int count = 1;            // snapshots per run, 1..500
    int intervalSeconds = 60; // between them, 1..36000
    std::string tier;         // the name prefix without its "-": "daily"
    int keep = 7;             // own snapshots kept, 1..250
    std::string vboxPath;     // the folder that holds VBoxManage
    int timeoutSeconds = 15;  // one VBoxManage command, 10..600
    int lastNumber = 0;       // the highest number a run has given a snapshot
    std::time_t created = 0;
    std::optional<LastRun> last;
    bool operator==(const Schedule&) const = default;

    // The snapshots' name prefix: "daily-".
    std::string Prefix() const { return tier + "-"; }
};

// How long the system lets one run of `schedule` take before it ends it: the wait for the
// machine's lock, the intervals, and every VirtualBox command (list, takes, the list after them,
// deletes) at its time-out with the busy machine's retries (35 s), ten minutes at least.
inline std::chrono::seconds RunTimeLimit(const Schedule& schedule, int lockWaitSeconds) {
    const long long commands = 2LL * schedule.count + 4;
    const long long seconds = lockWaitSeconds +
                              static_cast<long long>(schedule.count) * schedule.intervalSeconds +
                              commands * (schedule.timeoutSeconds + 35);
    return std::chrono::seconds(std::max(600LL, (seconds + 59) / 60 * 60));
}

} // namespace Tarnwick::Schedule
