/*
 * Judges one schedule's health from the age of its newest own snapshot, measured against a warning
 * age and a critical age. It raises the result to at least a warning when the last run failed. It
 * also parses and prints the short durations those ages are given in. JudgeSchedule joins the
 * verdict, the thresholds and the last run into one line headed by the health's name.
 */
#include "schedule/ScheduleStatus.h"

#include "support/LocalTime.h"

#include <algorithm>

namespace Tarnwick::Schedule {
namespace {

// The order Worse compares by; an enum value outside the four ranks as unknown.
int Rank(Health health) {
    switch (health) {
    case Health::Ok:
        return 0;
    case Health::Unknown:
        return 1;
    case Health::Warning:
        return 2;
    case Health::Critical:
        return 3;
    }
    return 1;
}

std::string LastRunText(const Schedule& schedule) {
    if (!schedule.last)
        return "no run yet";
    const LastRun& last = *schedule.last;
    const std::string when = "last run " + IsoLocalTime(last.started);
    if (last.exitCode == 0)
        return when + " succeeded: " + last.result;
    return when + " failed (exit " + std::to_string(last.exitCode) + "): " + last.result;
}

} // namespace

std::string HealthName(Health health) {
    switch (health) {
    case Health::Ok:
        return "OK";
    case Health::Warning:
        return "WARNING";
    case Health::Critical:
        return "CRITICAL";
    case Health::Unknown:
        return "UNKNOWN";
    }
    return "UNKNOWN";
}

Health Worse(Health a, Health b) {
    // On equal rank the first argument is returned.
    return Rank(a) >= Rank(b) ? a : b;
}

// The 12-character cap keeps the value below 10^12, so even weeks (times 604800) cannot overflow.
// "90m" gives 5400 s; "45" has no unit letter and counts as seconds; "m" alone and "0h" give none.
std::optional<std::chrono::seconds> ParseDuration(std::string_view text) {
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    long long unit = 1;
    switch (text.back()) {
    case 's':
        unit = 1;
        break;
    case 'm':
        unit = 60;
        break;
    case 'h':
        unit = 3600;
        break;
    case 'd':
        unit = 86400;
        break;
    case 'w':
        unit = 604800;
        break;
    default:
        unit = 0;
    }
    if (unit != 0)
        text.remove_suffix(1);
    else
        unit = 1;
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value == 0)
        return std::nullopt;
    return std::chrono::seconds(value * unit);
}

std::string DescribeDuration(std::chrono::seconds duration) {
    const long long total = std::max<long long>(0, duration.count());
    // 11520 s splits into 0 d, 3 h, 12 m and 0 s. The first non-zero unit and the one after it
    // give "3h 12m"; a zero next unit is left out, so 86400 s prints "1d".
    const long long amounts[] = {total / 86400, total / 3600 % 24, total / 60 % 60, total % 60};
    const char* names[] = {"d", "h", "m", "s"};
    std::size_t first = 0;
    while (first < 3 && amounts[first] == 0)
        ++first;
    std::string text = std::to_string(amounts[first]) + names[first];
    if (first < 3 && amounts[first + 1] != 0)
        text += " " + std::to_string(amounts[first + 1]) + names[first + 1];
    return text;
}

ScheduleHealth JudgeSchedule(const StatusInput& input, std::time_t now, const AgeLimits& limits) {
    const Schedule& schedule = input.schedule;
    const auto interval = NominalInterval(schedule.when);
    ScheduleHealth judged;
    // With a nominal interval of 86400 s the defaults are 129600 s (1d 12h) and 259200 s (3d).
    judged.warnAfter = limits.warn.value_or(interval * 3 / 2);
    judged.criticalAfter = limits.critical.value_or(interval * 3);
    const std::string head = schedule.tier + " " + schedule.id + " (" + schedule.vmName + ")";
    const std::string thresholds = "(warning past " + DescribeDuration(judged.warnAfter) +
                                   ", critical past " + DescribeDuration(judged.criticalAfter) +
                                   ")";
    std::string what;
    // No age is judged then, so the thresholds are still filled but newestAge stays empty.
    if (!input.own) {
        judged.health = Health::Unknown;
        what = "VirtualBox could not list the machine's snapshots: " + input.listFailure;
    } else {
        // The newest own snapshot that says when it was taken: the highest number, as a
        // schedule's numbers only grow (two taken within a second tell apart by it).
        const OwnSnapshot* newest = nullptr;
        // Snapshots whose description gave no time are passed over.
        for (const OwnSnapshot& snapshot : *input.own)
            if (snapshot.takenAt && (!newest || snapshot.number > newest->number))
                newest = &snapshot;
        if (newest) {
            judged.newestAge = std::chrono::seconds(now - *newest->takenAt);
            judged.newestName = newest->name;
            what = "newest own snapshot " + newest->name + " is " +
                   DescribeDuration(*judged.newestAge) + " old " + thresholds;
        } else {
            what = "no own snapshot on the machine " + thresholds;
            // Waiting for the first since the schedule was made.
            judged.newestAge = std::chrono::seconds(now - schedule.created);
        }
        judged.health = Health::Ok;
        // Both tests are strict: an age equal to a threshold stays at the lower health.
        if (judged.newestAge && *judged.newestAge > judged.criticalAfter)
            judged.health = Health::Critical;
        else if (judged.newestAge && *judged.newestAge > judged.warnAfter)
            judged.health = Health::Warning;
        // Worse only raises, so a critical verdict stays critical.
        if (schedule.last && schedule.last->exitCode != 0)
            judged.health = Worse(judged.health, Health::Warning);
    }
    judged.line =
        HealthName(judged.health) + " " + head + ": " + what + "; " + LastRunText(schedule);
    return judged;
}

} // namespace Tarnwick::Schedule
