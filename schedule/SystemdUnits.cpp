#include "schedule/SystemdUnits.h"

#include <cstddef>
#include <cstdio>

namespace Tarnwick::Schedule {
namespace {

std::string TwoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string HexByte(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(byte));
    return text;
}

bool IsControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// The length of the well-formed UTF-8 sequence at `at` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when the bytes there are not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

// The path as a message may show it: control characters and bytes that are not UTF-8 as \xNN,
// so that the message itself stays one readable line.
std::string PrintablePath(std::string_view path) {
    std::string shown;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t length = Utf8SequenceLength(path, at);
        if (length == 0 || (length == 1 && IsControl(static_cast<unsigned char>(path[at])))) {
            shown += HexByte(static_cast<unsigned char>(path[at]));
            ++at;
        } else {
            shown.append(path.substr(at, length));
            at += length;
        }
    }
    return shown;
}

} // namespace

std::string ServiceUnitName(const std::string& id) {
    return "tarnwick-" + id + ".service";
}

std::string TimerUnitName(const std::string& id) {
    return "tarnwick-" + id + ".timer";
}

std::string UnitMarkerLine(const std::string& id) {
    return "# Written by tarnwick-cli schedule add; remove with tarnwick-cli schedule remove " + id;
}

std::string SystemdOnCalendar(const Calendar& when) {
    std::string value;
    switch (when.kind) {
    case Calendar::Kind::EveryHours:
        // "00/N" repeats from midnight; N=24 has no repetition to write.
        value = when.everyHours >= 24 ? "*-*-* 00:00:00"
                                      : "*-*-* 00/" + std::to_string(when.everyHours) + ":00:00";
        break;
    case Calendar::Kind::Daily:
        value = "*-*-* " + TwoDigits(when.hour) + ":" + TwoDigits(when.minute) + ":00";
        break;
    case Calendar::Kind::Weekly:
        value = WeekdayShortName(when.day) + " *-*-* " + TwoDigits(when.hour) + ":" +
                TwoDigits(when.minute) + ":00";
        break;
    }
    return when.utc ? value + " UTC" : value;
}

// systemd.service(5), "Command lines": each command line is unquoted by the rules of
// systemd.syntax(7), "Quoting", and "the command to execute may contain spaces, but control
// characters are not allowed". systemd also refuses a program path that holds a double quote, an
// apostrophe or a backslash however it is escaped ("Executable name contains special characters":
// string_is_safe() in its unit loader, seen with `systemd-analyze verify`). The program accepts
// "%" specifiers (systemd.unit(5), "Specifiers": "%%" is a single percent sign) but no variables:
// "the first argument (i.e. the program to execute) may not be a variable", so a "$" stays literal
// there, and "$$" would stay two dollars. Unit files are UTF-8 text.
std::optional<std::string> ExecStartProgram(std::string_view program, std::string& refusal) {
    const std::string shown = "\"" + PrintablePath(program) + "\"";
    const std::string moveAway = " Move Tarnwick to a folder whose path has none and add the "
                                 "schedule again.";
    if (program.empty() || program.front() != '/') {
        refusal = "tarnwick-cli's path " + shown +
                  " is not absolute; a systemd unit starts a program only by its absolute path.";
        return std::nullopt;
    }
    if (program.back() == '/') {
        refusal = "tarnwick-cli's path " + shown + " names a folder, not a program.";
        return std::nullopt;
    }
    for (std::size_t at = 0; at < program.size();) {
        const std::size_t length = Utf8SequenceLength(program, at);
        if (length == 0) {
            refusal = "tarnwick-cli's path " + shown +
                      " is not valid UTF-8, which a systemd unit requires. Move Tarnwick to a "
                      "folder whose path is valid UTF-8 and add the schedule again.";
            return std::nullopt;
        }
        const char c = program[at];
        if (length == 1 && IsControl(static_cast<unsigned char>(c))) {
            refusal = "tarnwick-cli's path " + shown +
                      " holds a control character (such as a line break or a tab), which a "
                      "systemd unit cannot hold." +
                      moveAway;
            return std::nullopt;
        }
        if (c == '"' || c == '\'' || c == '\\') {
            refusal = "tarnwick-cli's path " + shown + " holds " +
                      (c == '"'    ? "a double quote"
                       : c == '\'' ? "an apostrophe"
                                   : "a backslash") +
                      ", and systemd does not start a program whose path holds one." + moveAway;
            return std::nullopt;
        }
        at += length;
    }
    std::string quoted = "\"";
    for (const char c : program) {
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

std::string SystemdServiceUnit(const JobSpec& job, const std::string& quotedProgram) {
    return UnitMarkerLine(job.id) +
           "\n"
           "[Unit]\n"
           "Description=Tarnwick snapshot schedule " +
           job.id +
           "\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "ExecStart=" +
           quotedProgram + " schedule run " + job.id +
           "\n"
           // A run that outlasts its limit is stopped (SIGTERM, which tarnwick-cli answers by
           // ending the series cleanly).
           "TimeoutStartSec=" +
           std::to_string(job.timeLimit.count()) +
           "s\n"
           // A stop (the limit, a logout, a shutdown) signals tarnwick-cli alone: VBoxManage, in
           // the same control group, finishes the snapshot under way (at most its longest
           // time-out, 600 s) instead of being cut off half-way.
           "KillMode=mixed\n"
           "TimeoutStopSec=660s\n";
}

std::string SystemdTimerUnit(const JobSpec& job) {
    return UnitMarkerLine(job.id) +
           "\n"
           "[Unit]\n"
           "Description=Tarnwick snapshot schedule " +
           job.id +
           "\n"
           "\n"
           "[Timer]\n"
           "OnCalendar=" +
           SystemdOnCalendar(job.when) +
           "\n"
           // Runs missed while the machine was off (or the user manager not running) come
           // once, as soon as the timer is active again.
           "Persistent=true\n"
           "AccuracySec=1min\n"
           "Unit=" +
           ServiceUnitName(job.id) +
           "\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

// crontab(5): the command field goes to /bin/sh, after cron has cut it at the first "%" (the
// rest becomes standard input) and turned each "\%" into "%". Single quotes keep everything else
// literal for the shell; a quote itself is written as '\''. Crons differ in what a backslash
// before another backslash means, so a backslash of the text is never left directly before a
// "\" or "%" of the line: an empty '' goes between.
std::string CrontabShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\'') {
            quoted += "'\\''";
            continue;
        }
        if (c == '%')
            quoted += "\\%";
        else
            quoted += c;
        if (c == '\\' && at + 1 < text.size() && (text[at + 1] == '\\' || text[at + 1] == '%'))
            quoted += "''";
    }
    return quoted + "'";
}

std::optional<std::string> CronLine(const JobSpec& job, const std::string& shellQuotedProgram) {
    if (job.when.utc)
        return std::nullopt;
    std::string times;
    switch (job.when.kind) {
    case Calendar::Kind::EveryHours:
        times = job.when.everyHours >= 24 ? "0 0 * * *"
                : job.when.everyHours == 1
                    ? "0 * * * *"
                    : "0 */" + std::to_string(job.when.everyHours) + " * * *";
        break;
    case Calendar::Kind::Daily:
        times = std::to_string(job.when.minute) + " " + std::to_string(job.when.hour) + " * * *";
        break;
    case Calendar::Kind::Weekly:
        // cron counts the days from Sunday = 0.
        times = std::to_string(job.when.minute) + " " + std::to_string(job.when.hour) + " * * " +
                std::to_string((static_cast<int>(job.when.day) + 1) % 7);
        break;
    }
    return times + " " + shellQuotedProgram + " schedule run " + job.id;
}

} // namespace Tarnwick::Schedule
