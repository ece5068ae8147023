#include "schedule/Calendar.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>

namespace Tarnwick::Schedule {
namespace {

constexpr std::array<const char*, 7> WeekdayNames{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string TwoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

using Days = std::chrono::sys_days;

// A civil date (days since the epoch) with no time zone: the calendar's days are walked on it.
struct CivilDay {
    Days day;
    Weekday Weekday_() const {
        // std::chrono counts Sunday as 0.
        const unsigned sundayBased = std::chrono::weekday(day).c_encoding();
        return static_cast<Weekday>((sundayBased + 6) % 7);
    }
};

// The moment a wall-clock time of a civil day is, in UTC or the local zone. A local time that
// does not exist (a gap) is none; one that exists twice is its first occurrence.
std::optional<std::time_t> MomentOf(Days day, int hour, int minute, bool utc) {
    const std::time_t utcMoment = static_cast<std::time_t>(
        std::chrono::duration_cast<std::chrono::seconds>(day.time_since_epoch()).count() +
        std::chrono::seconds(std::chrono::hours(hour) + std::chrono::minutes(minute)).count());
    if (utc)
        return utcMoment;
    const std::chrono::year_month_day date(day);
    std::optional<std::time_t> earliest;
    // Standard time and daylight-saving time each may name the wall-clock time; only an answer
    // that reads back as the same wall-clock time exists.
    for (const int isDst : {0, 1}) {
        std::tm wanted{};
        wanted.tm_year = static_cast<int>(date.year()) - 1900;
        wanted.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
        wanted.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
        wanted.tm_hour = hour;
        wanted.tm_min = minute;
        wanted.tm_isdst = isDst;
        std::tm probe = wanted;
        const std::time_t moment = std::mktime(&probe);
        if (moment == static_cast<std::time_t>(-1))
            continue;
        const std::tm* back = std::localtime(&moment);
        if (!back || back->tm_year != wanted.tm_year || back->tm_mon != wanted.tm_mon ||
            back->tm_mday != wanted.tm_mday || back->tm_hour != hour || back->tm_min != minute)
            continue;
        if (!earliest || moment < *earliest)
            earliest = moment;
    }
    return earliest;
}

// The civil day `when` falls on, in UTC or the local zone.
Days DayOf(std::time_t when, bool utc) {
    const std::tm* parts = utc ? std::gmtime(&when) : std::localtime(&when);
    if (!parts)
        return std::chrono::floor<std::chrono::days>(std::chrono::system_clock::from_time_t(when));
    return Days(std::chrono::year(parts->tm_year + 1900) /
                std::chrono::month(static_cast<unsigned>(parts->tm_mon + 1)) /
                std::chrono::day(static_cast<unsigned>(parts->tm_mday)));
}

// The wall-clock times (hour, minute) the calendar names on `day`, in order.
std::vector<std::pair<int, int>> TimesOn(const Calendar& when, const CivilDay& day) {
    switch (when.kind) {
    case Calendar::Kind::EveryHours: {
        std::vector<std::pair<int, int>> times;
        for (int hour = 0; hour < 24; hour += when.everyHours)
            times.emplace_back(hour, 0);
        return times;
    }
    case Calendar::Kind::Daily:
        return {{when.hour, when.minute}};
    case Calendar::Kind::Weekly:
        if (day.Weekday_() == when.day)
            return {{when.hour, when.minute}};
        return {};
    }
    return {};
}

} // namespace

std::optional<int> ParseEveryHours(std::string_view text) {
    if (text.empty() || text.size() > 2)
        return std::nullopt;
    int hours = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        hours = hours * 10 + (c - '0');
    }
    if (hours < 1 || hours > 24 || 24 % hours != 0)
        return std::nullopt;
    return hours;
}

std::optional<std::pair<int, int>> ParseTimeOfDay(std::string_view text) {
    const auto digit = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '9'; };
    if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4))
        return std::nullopt;
    const int hour = (text[0] - '0') * 10 + (text[1] - '0');
    const int minute = (text[3] - '0') * 10 + (text[4] - '0');
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return std::pair(hour, minute);
}

std::optional<Weekday> ParseWeekday(std::string_view text) {
    const std::string lower = Lower(text);
    for (std::size_t at = 0; at < WeekdayNames.size(); ++at) {
        const std::string name = Lower(WeekdayNames[at]);
        if (lower == name || lower == name.substr(0, 3))
            return static_cast<Weekday>(at);
    }
    return std::nullopt;
}

std::string WeekdayName(Weekday day) {
    return WeekdayNames[static_cast<std::size_t>(day)];
}

std::string WeekdayShortName(Weekday day) {
    return WeekdayName(day).substr(0, 3);
}

std::string DescribeCalendar(const Calendar& when) {
    const std::string at = TwoDigits(when.hour) + ":" + TwoDigits(when.minute);
    std::string text;
    switch (when.kind) {
    case Calendar::Kind::EveryHours:
        text = when.everyHours == 1 ? "every hour"
                                    : "every " + std::to_string(when.everyHours) + " hours";
        break;
    case Calendar::Kind::Daily:
        text = "daily at " + at;
        break;
    case Calendar::Kind::Weekly:
        text = "weekly on " + WeekdayName(when.day) + " at " + at;
        break;
    }
    return when.utc ? text + " UTC" : text;
}

std::chrono::seconds NominalInterval(const Calendar& when) {
    switch (when.kind) {
    case Calendar::Kind::EveryHours:
        return std::chrono::hours(when.everyHours);
    case Calendar::Kind::Daily:
        return std::chrono::hours(24);
    case Calendar::Kind::Weekly:
        return std::chrono::hours(24 * 7);
    }
    return std::chrono::hours(24);
}

std::vector<std::time_t> NextRuns(const Calendar& when, std::time_t after, int count) {
    std::vector<std::time_t> runs;
    // A day before `after`'s own: its late times may be after `after` in another zone's reading.
    Days day = DayOf(after, when.utc) - std::chrono::days(1);
    // Two years of days always hold enough runs of any calendar; the bound keeps a broken zone
    // from looping for ever.
    for (int walked = 0; static_cast<int>(runs.size()) < count && walked < 800; ++walked) {
        for (const auto& [hour, minute] : TimesOn(when, CivilDay{day})) {
            const std::optional<std::time_t> moment = MomentOf(day, hour, minute, when.utc);
            if (moment && *moment > after && static_cast<int>(runs.size()) < count)
                runs.push_back(*moment);
        }
        day += std::chrono::days(1);
    }
    return runs;
}

std::optional<std::string> DaylightSavingWarning(const Calendar& when, std::time_t from) {
    if (when.utc || when.kind == Calendar::Kind::EveryHours)
        return std::nullopt;
    const std::string at = TwoDigits(when.hour) + ":" + TwoDigits(when.minute);
    Days day = DayOf(from, false);
    for (int walked = 0; walked < 370; ++walked, day += std::chrono::days(1)) {
        if (TimesOn(when, CivilDay{day}).empty())
            continue;
        const std::chrono::year_month_day date(day);
        char dateText[16];
        std::snprintf(dateText, sizeof dateText, "%04d-%02u-%02u", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
        const std::optional<std::time_t> moment = MomentOf(day, when.hour, when.minute, false);
        if (!moment)
            return at + " does not exist on " + dateText +
                   " in this time zone (the clocks go forward): there is no run that day. Choose "
                   "another time, or --utc";
        // The same wall-clock time an hour later in real time: the clocks went back over it.
        const std::time_t hourLater = *moment + 3600;
        if (const std::tm* later = std::localtime(&hourLater);
            later && later->tm_hour == when.hour && later->tm_min == when.minute)
            return at + " comes twice on " + std::string(dateText) +
                   " in this time zone (the clocks go back): it runs once, at the first";
    }
    return std::nullopt;
}

} // namespace Tarnwick::Schedule
