#include "schedule/TaskXml.h"

#include "schedule/SchedulesFile.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// The task's XML follows the Task Scheduler schema:
// https://learn.microsoft.com/en-us/windows/win32/taskschd/task-scheduler-schema-elements
namespace Tarnwick::Schedule {
// Named, so that a unity build that joins this file with others of the layer cannot mix their
// helpers up.
namespace TaskXmlText {
namespace {

const std::string ProgramAdvice =
    " Install Tarnwick in a folder whose path has no such character, then make the schedule "
    "again.";

std::string CodePointName(std::uint32_t codePoint) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
    return text;
}

// Refuses a program path the task cannot carry as it is. The Task Scheduler expands %NAME% in
// an Exec action's command and has no escape for '%' (IExecAction:
// https://learn.microsoft.com/en-us/windows/win32/api/taskschd/nn-taskschd-iexecaction); the
// command is quoted, so it cannot hold '"' (no Windows file name does); XML 1.0 carries no
// control characters other than tab and line ends, and those a parser would rewrite.
void CheckProgram(std::string_view path) {
    if (path.empty())
        throw JobFailure("The path of tarnwick-cli is empty, so no task can start it. Run "
                         "tarnwick-cli from where it is installed and make the schedule again.");
    for (std::size_t at = 0; at < path.size();) {
        const auto lead = static_cast<unsigned char>(path[at]);
        std::uint32_t codePoint = lead;
        std::size_t length = 1;
        if (lead >= 0x80) {
            length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
            bool valid = length != 0 && lead < 0xF5 && at + length <= path.size();
            codePoint = valid ? lead & (0x7F >> length) : 0;
            for (std::size_t next = 1; valid && next < length; ++next) {
                const auto byte = static_cast<unsigned char>(path[at + next]);
                valid = (byte & 0xC0) == 0x80;
                codePoint = (codePoint << 6) | (byte & 0x3F);
            }
            static constexpr std::uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
            if (!valid || codePoint < Smallest[length] || codePoint > 0x10FFFF ||
                (codePoint >= 0xD800 && codePoint <= 0xDFFF))
                throw JobFailure("The path of tarnwick-cli is not valid UTF-8 text, which a task "
                                 "cannot carry." +
                                 ProgramAdvice);
        }
        if (codePoint == '%')
            throw JobFailure("The path of tarnwick-cli holds a '%', which the Task Scheduler "
                             "would read as the start of an environment variable's name." +
                             ProgramAdvice);
        if (codePoint == '"')
            throw JobFailure("The path of tarnwick-cli holds a '\"', which its task cannot quote." +
                             ProgramAdvice);
        if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0xFFFE ||
            codePoint == 0xFFFF)
            throw JobFailure("The path of tarnwick-cli holds the control character " +
                             CodePointName(codePoint) + ", which a task's XML cannot carry." +
                             ProgramAdvice);
        at += length;
    }
}

std::string XmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// A calendar the triggers can express: every N hours for a divisor of 24 (so that every gap is
// the same), a real time of day and weekday.
void CheckCalendar(const Calendar& when) {
    const bool valid =
        when.kind == Calendar::Kind::EveryHours
            ? when.everyHours >= 1 && when.everyHours <= 24 && 24 % when.everyHours == 0
            : when.hour >= 0 && when.hour <= 23 && when.minute >= 0 && when.minute <= 59 &&
                  (when.kind != Calendar::Kind::Weekly ||
                   (static_cast<int>(when.day) >= 0 && static_cast<int>(when.day) <= 6));
    if (!valid)
        throw JobFailure("The schedule's calendar is not one a task can follow (every 1, 2, 3, 4, "
                         "6, 8, 12 or 24 hours, or a time of day from 00:00 to 23:59): nothing "
                         "was registered.");
}

// ISO 8601 as the schema's duration type: whole minutes when it is, seconds otherwise. PT0S
// would mean "no limit"
// (https://learn.microsoft.com/en-us/windows/win32/taskschd/taskschedulerschema-executiontimelimit-settingstype-element),
// so a limit under a second is refused rather than silently lifted.
std::string ExecutionTimeLimit(std::chrono::seconds limit) {
    if (limit.count() < 1)
        throw JobFailure("A schedule's run must have a time limit of at least one second; " +
                         std::to_string(limit.count()) +
                         " s would let the Task Scheduler run it without a limit.");
    if (limit.count() % 60 == 0)
        return "PT" + std::to_string(limit.count() / 60) + "M";
    return "PT" + std::to_string(limit.count()) + "S";
}

// The first time the trigger starts the task: the calendar's next run after `now`, as the
// local wall clock without an offset (the Task Scheduler then follows the computer's zone and
// daylight-saving rules) or in UTC with "Z" (then the zone never matters)
// (https://learn.microsoft.com/en-us/windows/win32/api/taskschd/nf-taskschd-itrigger-put_startboundary).
// A daily or weekly trigger repeats the boundary's time of day, so that is the calendar's own
// time, never a run moved by a daylight-saving gap. The boundary lies ahead, not earlier the
// same day: a daily trigger with a repetition whose boundary has passed starts a run at once
// when it is registered (as reported in github.com/dahall/TaskScheduler/issues/768).
std::string StartBoundary(const Calendar& when, std::time_t now) {
    const std::vector<std::time_t> runs = NextRuns(when, now, 1);
    if (runs.empty())
        throw JobFailure("No run of the schedule (" + DescribeCalendar(when) +
                         ") could be found in the next two years: check the computer's time "
                         "zone settings.");
    const std::time_t first = runs.front();
    const std::tm* converted = when.utc ? std::gmtime(&first) : std::localtime(&first);
    if (!converted)
        throw JobFailure("The time of the schedule's first run could not be converted to a date.");
    const std::tm day = *converted;
    int hour = when.hour;
    int minute = when.minute;
    if (when.kind == Calendar::Kind::EveryHours) {
        hour = day.tm_hour - day.tm_hour % when.everyHours;
        minute = 0;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00%s", day.tm_year + 1900,
                  day.tm_mon + 1, day.tm_mday, hour, minute, when.utc ? "Z" : "");
    return text;
}

// One calendar trigger: a day's schedule (repeated every N hours through the day for "every N
// hours") or a week's on one day.
// https://learn.microsoft.com/en-us/windows/win32/taskschd/taskschedulerschema-calendartrigger-triggergroup-element
// The base elements come in the order triggerBaseType's sequence gives them:
// https://learn.microsoft.com/en-us/windows/win32/taskschd/taskschedulerschema-triggerbasetype-complextype
std::string CalendarTrigger(const Calendar& when, std::time_t now) {
    std::string xml = "    <CalendarTrigger>\n"
                      "      <Enabled>true</Enabled>\n"
                      "      <StartBoundary>" +
                      StartBoundary(when, now) + "</StartBoundary>\n";
    if (when.kind == Calendar::Kind::EveryHours && when.everyHours < 24) {
        // A day long from each day's first run, so that every day starts afresh at its own
        // first run
        // (https://learn.microsoft.com/en-us/windows/win32/taskschd/taskschedulerschema-repetition-triggerbasetype-element).
        xml += "      <Repetition>\n"
               "        <Interval>PT" +
               std::to_string(when.everyHours) +
               "H</Interval>\n"
               "        <Duration>P1D</Duration>\n"
               "        <StopAtDurationEnd>false</StopAtDurationEnd>\n"
               "      </Repetition>\n";
    }
    if (when.kind == Calendar::Kind::Weekly) {
        // https://learn.microsoft.com/en-us/windows/win32/taskschd/taskschedulerschema-schedulebyweek-calendartriggertype-element
        xml += "      <ScheduleByWeek>\n"
               "        <WeeksInterval>1</WeeksInterval>\n"
               "        <DaysOfWeek>\n"
               "          <" +
               WeekdayName(when.day) +
               " />\n"
               "        </DaysOfWeek>\n"
               "      </ScheduleByWeek>\n";
    } else {
        xml += "      <ScheduleByDay>\n"
               "        <DaysInterval>1</DaysInterval>\n"
               "      </ScheduleByDay>\n";
    }
    return xml + "    </CalendarTrigger>\n";
}

} // namespace
} // namespace TaskXmlText

std::string TaskDefinitionXml(const JobSpec& job, std::string_view programUtf8, std::time_t now) {
    // The id becomes the task's name and its argument: nothing but the id's own form may pass.
    if (!IsScheduleId(job.id))
        throw JobFailure("A task is made only for a schedule id of 8 lower-case hex digits, and "
                         "this one is not: nothing was registered.");
    TaskXmlText::CheckProgram(programUtf8);
    TaskXmlText::CheckCalendar(job.when);
    const std::string limit = TaskXmlText::ExecutionTimeLimit(job.timeLimit);
    const std::string trigger = TaskXmlText::CalendarTrigger(job.when, now);

    // Run as the user who registers it, only while that user is logged on, without elevation:
    // VirtualBox keeps its machines per user, so another account (SYSTEM) would see none.
    // https://learn.microsoft.com/en-us/windows/win32/taskschd/taskschedulerschema-logontype-principaltype-element
    // Settings:
    // https://learn.microsoft.com/en-us/windows/win32/taskschd/taskschedulerschema-settings-tasktype-element
    // - MultipleInstancesPolicy IgnoreNew: no second run while one still runs.
    // - StartWhenAvailable: a start missed while the computer slept or was off runs once, as
    //   soon as it can.
    // - Neither refuses nor stops a run on batteries: a laptop's snapshots matter as much.
    // - ExecutionTimeLimit ends a run that hangs; AllowHardTerminate lets it.
    // - Not hidden, no waking the computer, no waiting for idle or the network.
    return "<Task version=\"1.2\" "
           "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
           "  <RegistrationInfo>\n"
           "    <Author>Tarnwick</Author>\n"
           "    <Description>Tarnwick snapshot schedule " +
           job.id +
           "</Description>\n"
           "    <URI>" +
           std::string(TaskFolderPath) + "\\" + job.id +
           "</URI>\n"
           "  </RegistrationInfo>\n"
           "  <Triggers>\n" +
           trigger +
           "  </Triggers>\n"
           "  <Principals>\n"
           "    <Principal id=\"Author\">\n"
           "      <LogonType>InteractiveToken</LogonType>\n"
           "      <RunLevel>LeastPrivilege</RunLevel>\n"
           "    </Principal>\n"
           "  </Principals>\n"
           "  <Settings>\n"
           "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
           "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
           "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
           "    <AllowHardTerminate>true</AllowHardTerminate>\n"
           "    <StartWhenAvailable>true</StartWhenAvailable>\n"
           "    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>\n"
           "    <IdleSettings>\n"
           "      <StopOnIdleEnd>false</StopOnIdleEnd>\n"
           "      <RestartOnIdle>false</RestartOnIdle>\n"
           "    </IdleSettings>\n"
           "    <AllowStartOnDemand>true</AllowStartOnDemand>\n"
           "    <Enabled>true</Enabled>\n"
           "    <Hidden>false</Hidden>\n"
           "    <RunOnlyIfIdle>false</RunOnlyIfIdle>\n"
           "    <WakeToRun>false</WakeToRun>\n"
           "    <ExecutionTimeLimit>" +
           limit +
           "</ExecutionTimeLimit>\n"
           "  </Settings>\n"
           "  <Actions Context=\"Author\">\n"
           "    <Exec>\n"
           // Quoted: unquoted, a path with spaces ("C:\Program Files\...") is cut at the first.
           "      <Command>&quot;" +
           TaskXmlText::XmlEscaped(programUtf8) +
           "&quot;</Command>\n"
           "      <Arguments>schedule run " +
           job.id +
           "</Arguments>\n"
           "    </Exec>\n"
           "  </Actions>\n"
           "</Task>\n";
}

} // namespace Tarnwick::Schedule
