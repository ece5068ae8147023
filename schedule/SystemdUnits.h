#pragma once

// The text of a schedule's systemd user units (and of the crontab line offered when there is no
// user manager). Only text: no file or process is touched here, so every system can test it.

#include "schedule/Calendar.h"
#include "schedule/SchedulesFile.h" // IsScheduleId: nothing else may reach a unit's name
#include "schedule/SystemJobs.h"

#include <optional>
#include <string>
#include <string_view>

namespace Tarnwick::Schedule {

// "tarnwick-<id>.service", "tarnwick-<id>.timer".
std::string ServiceUnitName(const std::string& id);
std::string TimerUnitName(const std::string& id);

// The first line of both units: marks them as Tarnwick's (only timers that carry it are listed as
// installed jobs) and tells whoever reads the file how to remove it.
std::string UnitMarkerLine(const std::string& id);

// The OnCalendar= value: "*-*-* 00/6:00:00", "*-*-* 02:30:00", "Mon *-*-* 02:30:00", each
// followed by " UTC" when it is. Already in the form systemd normalizes it to.
std::string SystemdOnCalendar(const Calendar& when);

// The program's path (POSIX bytes) as the first word of ExecStart=, or none with `refusal` set to
// a sentence for the user that names the path: systemd starts no program by a relative path, a
// folder's, or one with a control character, a quote, an apostrophe, a backslash or bytes that
// are not UTF-8.
std::optional<std::string> ExecStartProgram(std::string_view program, std::string& refusal);

// The units' text. `quotedProgram` comes from ExecStartProgram; `job.id` must be a schedule id.
std::string SystemdServiceUnit(const JobSpec& job, const std::string& quotedProgram);
std::string SystemdTimerUnit(const JobSpec& job);

// `text` as one word of a crontab command field: quoted for /bin/sh and with cron's '%' escaped.
// A line break cannot be quoted there: pass only paths that ExecStartProgram accepts.
std::string CrontabShellQuote(std::string_view text);

// The crontab line that runs the job at the same local times, with `shellQuotedProgram` from
// CrontabShellQuote. None for a UTC calendar: cron reads its times in the local zone.
std::optional<std::string> CronLine(const JobSpec& job, const std::string& shellQuotedProgram);

} // namespace Tarnwick::Schedule
