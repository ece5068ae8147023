#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Tarnwick::Cli {

// How long a run waits while another run holds its machine.
inline constexpr int DefaultLockWaitSeconds = 300;

// `take`: what the user gave; what is left out comes from the settings file.
struct TakeOptions {
    std::string vmName;
    std::optional<int> count;           // 1..500
    std::optional<int> intervalSeconds; // 1..36000
    std::optional<std::string> prefix;
    std::optional<int> timeoutSeconds; // 10..600
    std::optional<bool> delayFirst;
    std::optional<int> keepNewest; // 1..250
    bool keepAll = false;          // keep every snapshot, whatever the settings say
    std::optional<std::string> vboxPath;
    // --description: Tarnwick's line when given without a text, the text when given one, none
    // with --no-description (an empty optional inside: the settings decide).
    std::optional<std::optional<std::string>> description;
    bool noDescription = false;
    std::optional<bool> live;
    std::optional<bool> continueNumbering;
    std::optional<bool> retryBusy;
    // Not for users: shortens the waits before trying a busy machine again, for tests.
    std::optional<int> busyWaitUnitMs;
    // Print what the series would take and delete, and take and delete nothing.
    bool dryRun = false;
    // How long to wait for another run on the machine to end (seconds).
    int lockWaitSeconds = DefaultLockWaitSeconds;
};

// `list-vms`.
struct ListVmsOptions {
    std::optional<std::string> vboxPath;
    std::optional<int> timeoutSeconds; // 10..600
};

// `schedule add`: exactly one of the calendars is given.
struct ScheduleAddOptions {
    std::string vmName;
    std::optional<std::string> every;               // hours
    std::optional<std::string> daily;               // HH:MM
    std::optional<std::vector<std::string>> weekly; // DAY HH:MM
    bool utc = false;
    std::optional<std::string> tier;
    std::optional<int> keep;  // 1..250
    int count = 1;            // 1..500
    int intervalSeconds = 60; // 1..36000
    std::optional<std::string> vboxPath;
    std::optional<int> timeoutSeconds; // 10..600
};

struct ScheduleListOptions {
    bool json = false;
};

struct ScheduleRemoveOptions {
    std::string id;
};

// `schedule run`: what the system's job runs.
struct ScheduleRunOptions {
    std::string id;
    bool dryRun = false;
    int lockWaitSeconds = DefaultLockWaitSeconds;
    std::optional<int> busyWaitUnitMs;
};

// `status`: the schedules' health for a monitor.
struct StatusOptions {
    std::optional<std::string> vmName;
    std::optional<std::string> id;
    std::optional<std::string> warn;     // a duration
    std::optional<std::string> critical; // a duration
    bool json = false;
};

// The command line read: a command to run, or an exit code when parsing already said all
// there is to say (--help, --version: 0; a bad option: 2, after a message naming it).
using Invocation =
    std::variant<TakeOptions, ListVmsOptions, ScheduleAddOptions, ScheduleListOptions,
                 ScheduleRemoveOptions, ScheduleRunOptions, StatusOptions, int>;

Invocation ParseCommandLine(const std::vector<std::string>& arguments);

} // namespace Tarnwick::Cli
