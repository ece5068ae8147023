// The Task Scheduler's task definition of a schedule, read back as the Task Scheduler reads it:
// its trigger for each kind of calendar (local and UTC, in zones far from UTC), its principal
// and settings, the program's path carried exactly, and what a task cannot carry refused.

#include "schedule/TaskXml.h"

#include "ParsedTask.h"
#include "common/TempFolder.h"
#include "common/TestPlatform.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tarnwick::Schedule;
using Task = Tarnwick::Testing::ParsedTask;

namespace {

// The moment a wall-clock time is in the zone the C library uses now.
std::time_t LocalMoment(int year, int month, int day, int hour, int minute) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

std::time_t UtcMoment(int year, int month, int day, int hour, int minute) {
    const std::chrono::sys_days date = std::chrono::year(year) /
                                       std::chrono::month(static_cast<unsigned>(month)) /
                                       std::chrono::day(static_cast<unsigned>(day));
    return std::chrono::system_clock::to_time_t(date + std::chrono::hours(hour) +
                                                std::chrono::minutes(minute));
}

// For its lifetime the C library's local zone is `zone` (a TZ value).
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        env.emplace("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        env.reset();
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<Tarnwick::Testing::ScopedEnv> env;
};

JobSpec Job(const Calendar& when, std::string id = "0a1b2c3d") {
    JobSpec job;
    job.id = std::move(id);
    job.when = when;
    job.timeLimit = std::chrono::seconds(3600);
    return job;
}

const std::string SomeProgram = "C:\\Program Files\\Tarnwick\\tarnwick-cli.exe";

Calendar Daily(int hour, int minute, bool utc = false) {
    Calendar when;
    when.kind = Calendar::Kind::Daily;
    when.hour = hour;
    when.minute = minute;
    when.utc = utc;
    return when;
}

Calendar Weekly(Weekday day, int hour, int minute, bool utc = false) {
    Calendar when = Daily(hour, minute, utc);
    when.kind = Calendar::Kind::Weekly;
    when.day = day;
    return when;
}

Calendar EveryHours(int hours, bool utc = false) {
    Calendar when;
    when.kind = Calendar::Kind::EveryHours;
    when.everyHours = hours;
    when.utc = utc;
    return when;
}

std::string JobFailureText(const JobSpec& job, const std::string& program) {
    try {
        TaskDefinitionXml(job, program, UtcMoment(2025, 6, 10, 12, 0));
    } catch (const JobFailure& e) {
        return e.what();
    }
    return "";
}

} // namespace

// Each kind of calendar as one calendar trigger that starts at the calendar's next run after
// "now" and recurs as the calendar does. Local calendars give a wall-clock boundary with no
// offset, UTC ones a "Z" boundary; both must hold whatever the computer's zone is, so the table
// runs in zones on either side of UTC.
TEST(TaskXmlTest, EachCalendarIsOneCalendarTriggerFromItsNextRun) {
    struct Case {
        const char* what;
        Calendar when;
        bool utcNow;
        int nowHour;
        const char* boundary;
        const char* repeatEvery; // the Repetition's Interval, or null for none
    };
    // "Now" is Tuesday 2025-06-10 at nowHour:00, on the local clock or in UTC.
    const Case cases[] = {
        {"daily, later today", Daily(14, 5), false, 12, "2025-06-10T14:05:00", nullptr},
        {"daily, passed today", Daily(2, 30), false, 12, "2025-06-11T02:30:00", nullptr},
        {"daily, at this very minute", Daily(12, 0), false, 12, "2025-06-11T12:00:00", nullptr},
        {"every 6 hours", EveryHours(6), false, 12, "2025-06-10T18:00:00", "PT6H"},
        {"every hour", EveryHours(1), false, 12, "2025-06-10T13:00:00", "PT1H"},
        {"every 8 hours, over midnight", EveryHours(8), false, 17, "2025-06-11T00:00:00", "PT8H"},
        {"every 24 hours: daily at midnight", EveryHours(24), false, 12, "2025-06-11T00:00:00",
         nullptr},
        {"weekly", Weekly(Weekday::Friday, 7, 45), false, 12, "2025-06-13T07:45:00", nullptr},
        {"UTC daily", Daily(2, 30, true), true, 12, "2025-06-11T02:30:00Z", nullptr},
        {"UTC daily, later today", Daily(23, 0, true), true, 12, "2025-06-10T23:00:00Z", nullptr},
        {"UTC every 12 hours", EveryHours(12, true), true, 12, "2025-06-11T00:00:00Z", "PT12H"},
        {"UTC every 3 hours", EveryHours(3, true), true, 13, "2025-06-10T15:00:00Z", "PT3H"},
        {"UTC weekly", Weekly(Weekday::Sunday, 23, 59, true), true, 12, "2025-06-15T23:59:00Z",
         nullptr},
    };
    // UTC, 14 hours ahead of it, 11 hours behind it (POSIX TZ values, which the Windows C
    // library reads too).
    for (const char* zone : {"UTC0", "XYZ-14", "XYZ+11"}) {
        const ScopedTimeZone inZone(zone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " in TZ=" + zone);
            const std::time_t now = c.utcNow ? UtcMoment(2025, 6, 10, c.nowHour, 0)
                                             : LocalMoment(2025, 6, 10, c.nowHour, 0);
            const Task task(TaskDefinitionXml(Job(c.when), SomeProgram, now));
            ASSERT_EQ(task.ChildCount("Triggers"), 1u);
            ASSERT_NE(task.Find("Triggers/CalendarTrigger"), nullptr);
            EXPECT_EQ(task.Text("Triggers/CalendarTrigger/StartBoundary"), c.boundary);
            EXPECT_EQ(task.Text("Triggers/CalendarTrigger/Enabled"), "true");
            if (c.repeatEvery) {
                EXPECT_EQ(task.Text("Triggers/CalendarTrigger/Repetition/Interval"), c.repeatEvery);
                EXPECT_EQ(task.Text("Triggers/CalendarTrigger/Repetition/Duration"), "P1D");
                EXPECT_EQ(task.Text("Triggers/CalendarTrigger/Repetition/StopAtDurationEnd"),
                          "false");
            } else {
                EXPECT_EQ(task.Find("Triggers/CalendarTrigger/Repetition"), nullptr);
            }
            if (c.when.kind == Calendar::Kind::Weekly) {
                EXPECT_EQ(task.Find("Triggers/CalendarTrigger/ScheduleByDay"), nullptr);
                EXPECT_EQ(task.Text("Triggers/CalendarTrigger/ScheduleByWeek/WeeksInterval"), "1");
            } else {
                EXPECT_EQ(task.Find("Triggers/CalendarTrigger/ScheduleByWeek"), nullptr);
                EXPECT_EQ(task.Text("Triggers/CalendarTrigger/ScheduleByDay/DaysInterval"), "1");
            }
        }
    }
}

// Every weekday reaches the schema's element of its own name, and the first run falls on that
// day: from a Tuesday noon, Tuesday noon itself is a week ahead.
TEST(TaskXmlTest, AWeeklyCalendarNamesItsDayAndStartsOnIt) {
    const struct {
        Weekday day;
        const char* element;
        const char* boundary;
    } cases[] = {
        {Weekday::Monday, "Monday", "2025-06-16T12:00:00"},
        {Weekday::Tuesday, "Tuesday", "2025-06-17T12:00:00"},
        {Weekday::Wednesday, "Wednesday", "2025-06-11T12:00:00"},
        {Weekday::Thursday, "Thursday", "2025-06-12T12:00:00"},
        {Weekday::Friday, "Friday", "2025-06-13T12:00:00"},
        {Weekday::Saturday, "Saturday", "2025-06-14T12:00:00"},
        {Weekday::Sunday, "Sunday", "2025-06-15T12:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const Task task(TaskDefinitionXml(Job(Weekly(c.day, 12, 0)), SomeProgram,
                                          LocalMoment(2025, 6, 10, 12, 0)));
        EXPECT_EQ(task.Text("Triggers/CalendarTrigger/StartBoundary"), c.boundary);
        const std::string days = "Triggers/CalendarTrigger/ScheduleByWeek/DaysOfWeek";
        ASSERT_EQ(task.ChildCount(days), 1u);
        EXPECT_NE(task.Find(days + "/" + c.element), nullptr);
    }
}

// Around a daylight-saving change the boundary keeps the calendar's own time of day: a daily
// trigger repeats its boundary's time, so a boundary at a run moved by the gap would move every
// later run too.
TEST(TaskXmlTest, ABoundaryKeepsTheCalendarsTimeOfDayAcrossADaylightSavingGap) {
    if (Tarnwick::Testing::OnWindows)
        GTEST_SKIP() << "the Windows C library takes no daylight-saving rules from TZ";
    // Central European time: on 2025-03-30 the clocks go from 02:00 to 03:00.
    const ScopedTimeZone inZone("CET-1CEST,M3.5.0,M10.5.0/3");
    const Task daily(
        TaskDefinitionXml(Job(Daily(2, 30)), SomeProgram, LocalMoment(2025, 3, 29, 12, 0)));
    const std::string boundary = daily.Text("Triggers/CalendarTrigger/StartBoundary");
    EXPECT_EQ(boundary.substr(10), "T02:30:00") << boundary;
    EXPECT_TRUE(boundary.starts_with("2025-03-30") || boundary.starts_with("2025-03-31"))
        << boundary;
    // 01:30 on that day: 02:00 never comes, the next full hour is 03:00.
    const Task hourly(
        TaskDefinitionXml(Job(EveryHours(1)), SomeProgram, LocalMoment(2025, 3, 30, 1, 30)));
    EXPECT_EQ(hourly.Text("Triggers/CalendarTrigger/StartBoundary"), "2025-03-30T03:00:00");
}

// The task runs as the user who registers it, only while logged on, never elevated; no second
// run starts while one runs; a missed start runs when the computer is back; batteries neither
// prevent nor stop a run; the time limit ends a run that hangs.
TEST(TaskXmlTest, ThePrincipalAndTheSettingsAreTheSchedulesRules) {
    const Task task(TaskDefinitionXml(Job(Daily(3, 0)), SomeProgram, UtcMoment(2025, 6, 10, 0, 0)));
    ASSERT_NE(task.Root(), nullptr);
    EXPECT_STREQ(task.Root()->first_attribute("xmlns")->value(),
                 "http://schemas.microsoft.com/windows/2004/02/mit/task");
    EXPECT_STREQ(task.Root()->first_attribute("version")->value(), "1.2");
    const struct {
        const char* path;
        const char* value;
    } expected[] = {
        {"Principals/Principal/LogonType", "InteractiveToken"},
        {"Principals/Principal/RunLevel", "LeastPrivilege"},
        {"Settings/MultipleInstancesPolicy", "IgnoreNew"},
        {"Settings/StartWhenAvailable", "true"},
        {"Settings/DisallowStartIfOnBatteries", "false"},
        {"Settings/StopIfGoingOnBatteries", "false"},
        {"Settings/ExecutionTimeLimit", "PT60M"},
        {"Settings/AllowHardTerminate", "true"},
        {"Settings/Enabled", "true"},
        {"Settings/Hidden", "false"},
        {"Settings/WakeToRun", "false"},
        {"Settings/RunOnlyIfNetworkAvailable", "false"},
        {"Settings/RunOnlyIfIdle", "false"},
        {"Settings/IdleSettings/StopOnIdleEnd", "false"},
        {"RegistrationInfo/URI", "\\Tarnwick\\0a1b2c3d"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(task.Text(e.path), e.value) << e.path;
    // No account named: the registering user's, never SYSTEM's.
    EXPECT_EQ(task.Find("Principals/Principal/UserId"), nullptr);
    EXPECT_EQ(task.Find("Principals/Principal/GroupId"), nullptr);
    EXPECT_EQ(task.ChildCount("Actions"), 1u);
    EXPECT_STREQ(task.Find("Actions")->first_attribute("Context")->value(),
                 task.Find("Principals/Principal")->first_attribute("id")->value());
}

// Whole minutes as minutes, anything else in seconds; PT0S would mean "no limit", so nothing
// under a second passes.
TEST(TaskXmlTest, TheTimeLimitIsAnIsoDurationAndNeverUnlimited) {
    const struct {
        long long seconds;
        const char* duration; // null: refused
    } cases[] = {
        {3600, "PT60M"},    {90, "PT90S"}, {60, "PT1M"},   {1, "PT1S"},
        {86400, "PT1440M"}, {0, nullptr},  {-60, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        JobSpec job = Job(Daily(3, 0));
        job.timeLimit = std::chrono::seconds(c.seconds);
        if (c.duration) {
            const Task task(TaskDefinitionXml(job, SomeProgram, UtcMoment(2025, 6, 10, 0, 0)));
            EXPECT_EQ(task.Text("Settings/ExecutionTimeLimit"), c.duration);
        } else {
            EXPECT_THROW(TaskDefinitionXml(job, SomeProgram, UtcMoment(2025, 6, 10, 0, 0)),
                         JobFailure);
        }
    }
}

// The path comes back exactly, whatever XML's own characters it holds, as the (quoted) command,
// and the arguments are the run of this schedule and nothing else.
TEST(TaskXmlTest, TheProgramsPathComesBackExactlyAsTheQuotedCommand) {
    const std::string paths[] = {
        "C:\\Program Files\\Tarnwick & <Co> 'Ü'\\tarnwick-cli.exe",
        "D:\\a>b\\]]>\\&amp;\\tarnwick-cli.exe",
        "/opt/Tarnwick Ü/bin/tarnwick-cli",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const Task task(
            TaskDefinitionXml(Job(Daily(3, 0), "deadbeef"), path, UtcMoment(2025, 6, 10, 0, 0)));
        EXPECT_EQ(task.Text("Actions/Exec/Command"), "\"" + path + "\"");
        EXPECT_EQ(task.Text("Actions/Exec/Arguments"), "schedule run deadbeef");
        EXPECT_EQ(task.Find("Actions/Exec/WorkingDirectory"), nullptr);
    }
}

// Only the id, the calendar and the path reach the task: two jobs that differ in id and path
// give the same text once those are blanked out, and the id is the only text in the description.
TEST(TaskXmlTest, TheTaskHoldsNoTextButTheIdTheCalendarAndThePath) {
    const auto blanked = [](std::string xml, const std::string& id, const std::string& path) {
        for (const std::string& text : {id, path}) {
            for (std::size_t at = xml.find(text); at != std::string::npos; at = xml.find(text))
                xml.replace(at, text.size(), "@");
        }
        return xml;
    };
    const std::time_t now = UtcMoment(2025, 6, 10, 0, 0);
    const std::string first =
        TaskDefinitionXml(Job(EveryHours(4), "12345678"), "C:\\One\\tarnwick-cli.exe", now);
    const std::string second =
        TaskDefinitionXml(Job(EveryHours(4), "9abcdef0"), "E:\\Two Three\\t.exe", now);
    EXPECT_EQ(blanked(first, "12345678", "C:\\One\\tarnwick-cli.exe"),
              blanked(second, "9abcdef0", "E:\\Two Three\\t.exe"));
    EXPECT_EQ(Task(first).Text("RegistrationInfo/Description"),
              "Tarnwick snapshot schedule 12345678");
}

// What a task cannot carry as it is is refused with a reason, never registered altered: '%'
// (expanded as a variable, with no escape), '"' (the command is quoted), control characters
// (XML 1.0 has none, and a parser would rewrite line ends), text that is not UTF-8, ids that are
// not a schedule's, calendars no trigger can follow.
TEST(TaskXmlTest, WhatATaskCannotCarryIsRefused) {
    const auto job = [](const std::string& id, const Calendar& when) { return Job(when, id); };
    const Calendar daily = Daily(3, 0);
    const struct {
        JobSpec job;
        std::string program;
        const char* reason; // a word the message must hold
    } cases[] = {
        {job("0a1b2c3d", daily), "C:\\100%\\tarnwick-cli.exe", "%"},
        {job("0a1b2c3d", daily), "C:\\%PATH%\\tarnwick-cli.exe", "%"},
        {job("0a1b2c3d", daily), "C:\\a\"b\\tarnwick-cli.exe", "\""},
        {job("0a1b2c3d", daily), std::string("C:\\a\x01") + "b\\t.exe", "U+0001"},
        {job("0a1b2c3d", daily), "C:\\a\tb\\t.exe", "U+0009"},
        {job("0a1b2c3d", daily), "C:\\a\nb\\t.exe", "U+000A"},
        {job("0a1b2c3d", daily), "C:\\a\rb\\t.exe", "U+000D"},
        {job("0a1b2c3d", daily),
         "C:\\a\x7f"
         "b\\t.exe",
         "U+007F"},
        {job("0a1b2c3d", daily),
         "C:\\a\xc2\x85"
         "b\\t.exe",
         "U+0085"},
        {job("0a1b2c3d", daily),
         "C:\\a\xff"
         "b\\t.exe",
         "UTF-8"},
        {job("0a1b2c3d", daily), "C:\\a\xc3", "UTF-8"},
        {job("0a1b2c3d", daily),
         "C:\\a\xc0\xaf"
         "b\\t.exe",
         "UTF-8"},
        {job("0a1b2c3d", daily),
         "C:\\a\xed\xa0\x80"
         "b\\t.exe",
         "UTF-8"},
        {job("0a1b2c3d", daily), "", "empty"},
        {job("0A1B2C3D", daily), SomeProgram, "id"},
        {job("0a1b2c3", daily), SomeProgram, "id"},
        {job("0a1b2c3d4", daily), SomeProgram, "id"},
        {job("0a1b2c3g", daily), SomeProgram, "id"},
        {job("..\\..\\x", daily), SomeProgram, "id"},
        {job("0a1b&c3d", daily), SomeProgram, "id"},
        {job("", daily), SomeProgram, "id"},
        {job("0a1b2c3d", EveryHours(0)), SomeProgram, "calendar"},
        {job("0a1b2c3d", EveryHours(5)), SomeProgram, "calendar"},
        {job("0a1b2c3d", EveryHours(48)), SomeProgram, "calendar"},
        {job("0a1b2c3d", Daily(24, 0)), SomeProgram, "calendar"},
        {job("0a1b2c3d", Daily(12, 60)), SomeProgram, "calendar"},
        {job("0a1b2c3d", Weekly(static_cast<Weekday>(7), 12, 0)), SomeProgram, "calendar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("id " + c.job.id + ", program " + c.program);
        const std::string message = JobFailureText(c.job, c.program);
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
}
