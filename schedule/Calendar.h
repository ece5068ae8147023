#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tarnwick::Schedule {

enum class Weekday { Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday };

// When a schedule runs. Times are the local wall clock unless `utc`.
struct Calendar {
    enum class Kind { EveryHours, Daily, Weekly } kind = Kind::Daily;
    // EveryHours: runs at the full hours that are multiples of it (00:00, 06:00, ... for 6);
    // one of the divisors of 24, so that every gap is the same.
    int everyHours = 1;
    int hour = 0; // Daily and Weekly
    int minute = 0;
    Weekday day = Weekday::Monday; // Weekly
    bool utc = false;

    bool operator==(const Calendar&) const = default;
};

// The values the command line accepts: "6" (hours, a divisor of 24), "02:30" (24-hour clock,
// two digits each), "mon" / "Monday" (any case). None when the text is not one.
std::optional<int> ParseEveryHours(std::string_view text);
std::optional<std::pair<int, int>> ParseTimeOfDay(std::string_view text);
std::optional<Weekday> ParseWeekday(std::string_view text);

// "Monday"; "Mon".
std::string WeekdayName(Weekday day);
std::string WeekdayShortName(Weekday day);

// For people: "every 6 hours", "daily at 02:30", "weekly on Monday at 02:30", each followed by
// " UTC" when it is.
std::string DescribeCalendar(const Calendar& when);

// The nominal time between two runs (what status measures ages against).
std::chrono::seconds NominalInterval(const Calendar& when);

// The next `count` times the calendar names strictly after `after`, as systemd's OnCalendar=
// names them: a local time the clocks skip (a daylight-saving gap) is no run that day; a local
// time that comes twice (the autumn repeat) is one run, at its first occurrence.
std::vector<std::time_t> NextRuns(const Calendar& when, std::time_t after, int count);

// A local daily or weekly time that the clocks skip or repeat on some day of the coming year:
// a warning that names the first such day and what happens then. None otherwise (and for UTC).
std::optional<std::string> DaylightSavingWarning(const Calendar& when, std::time_t from);

} // namespace Tarnwick::Schedule
