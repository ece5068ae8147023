#pragma once

#include "schedule/Schedule.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tarnwick::Schedule {

// The schedules file ("Schedules.xml" in the data folder): every schedule and its last run.

// What reading it found: the schedules (none when there is no file), or why it cannot be used.
struct SchedulesRead {
    std::vector<Schedule> schedules;
    std::optional<std::string> damage;
};

// The file's path as messages show it.
std::string SchedulesFilePathText();

SchedulesRead ReadSchedules();

// Reads the file, lets `change` edit the schedules and writes them back, all while holding the
// file's lock, so runs ending at the same time never lose each other's records. The file is
// replaced atomically; a damaged file is never overwritten. An empty optional on success, the
// reason otherwise (nothing written then). `change` returns false to write nothing.
std::optional<std::string>
UpdateSchedules(const std::function<bool(std::vector<Schedule>&)>& change);

// The file's text and back (byte-stable: the same schedules give the same bytes).
std::string SchedulesToXml(const std::vector<Schedule>& schedules);
SchedulesRead SchedulesFromXml(std::string_view text);

// A new id: 8 lower-case hex digits from the system's random source, none of `taken`.
std::string NewScheduleId(const std::vector<Schedule>& taken);
// Whether `text` has an id's shape.
bool IsScheduleId(std::string_view text);

// A tier label: 1 to 32 of ASCII letters, digits, "_" and "-" (it becomes the snapshots' name
// prefix, "<tier>-").
bool IsTierLabel(std::string_view text);

} // namespace Tarnwick::Schedule
