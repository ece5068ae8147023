#pragma once

#include "schedule/Ownership.h"
#include "schedule/Schedule.h"

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tarnwick::Schedule {

// A schedule's health in the monitoring plugins' terms; the value is the exit code.
enum class Health { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

// "OK", "WARNING", "CRITICAL", "UNKNOWN".
std::string HealthName(Health health);

// The worse of two, as a monitor ranks them: critical, warning, unknown, ok.
Health Worse(Health a, Health b);

// Ages past which a schedule's newest own snapshot is a warning or critical. Left out: 1.5 and
// 3 of the schedule's intervals.
struct AgeLimits {
    std::optional<std::chrono::seconds> warn;
    std::optional<std::chrono::seconds> critical;
};

// "90m", "36h", "2d", "1w", "45s" or plain seconds: a duration, or none.
std::optional<std::chrono::seconds> ParseDuration(std::string_view text);
// "3h 12m", "2d 4h", "45s": the larger two units.
std::string DescribeDuration(std::chrono::seconds duration);

// What the status of one schedule was judged from: its own snapshots as VirtualBox lists them
// now, or why they could not be listed.
struct StatusInput {
    Schedule schedule;
    std::optional<std::vector<OwnSnapshot>> own;
    std::string listFailure;
};

struct ScheduleHealth {
    Health health = Health::Unknown;
    std::chrono::seconds warnAfter{0};
    std::chrono::seconds criticalAfter{0};
    std::optional<std::chrono::seconds> newestAge;
    std::string newestName;
    // One line: "CRITICAL daily 1a2b3c4d (web01): newest own snapshot daily-7 is 3d 2h old
    // (warning past 1d 12h, critical past 3d); last run ... failed (exit 1): ..."
    std::string line;
};

// Judges a schedule at `now`: critical when its newest own snapshot is older than the critical
// age (or there is none and the schedule was made longer ago than that),
// warning past the warning age or when its last run failed, unknown when VirtualBox could not
// list the machine's snapshots, ok otherwise.
ScheduleHealth JudgeSchedule(const StatusInput& input, std::time_t now, const AgeLimits& limits);

} // namespace Tarnwick::Schedule
