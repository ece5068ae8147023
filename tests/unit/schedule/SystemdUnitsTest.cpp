// The units' and the crontab line's text. What systemd makes of the units is checked by systemd
// itself in SystemdAnalyzeTest.cpp.

#include "schedule/SystemdUnits.h"

#include "SystemdTestSupport.h"
#include "support/StringUtils.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using namespace Tarnwick::Schedule;
using namespace Tarnwick::Testing;

namespace {

// Only kind and everyHours are set; every other field keeps its default.
Calendar Every(int hours) {
    Calendar when;
    when.kind = Calendar::Kind::EveryHours;
    when.everyHours = hours;
    return when;
}

// day defaults to Monday. It only matters to the weekly cases below.
Calendar At(Calendar::Kind kind, int hour, int minute, Weekday day = Weekday::Monday) {
    Calendar when;
    when.kind = kind;
    when.hour = hour;
    when.minute = minute;
    when.day = day;
    return when;
}

JobSpec Job(const Calendar& when, const std::string& program = "/opt/tarnwick/tarnwick-cli") {
    // 5400 seconds is what the service test expects as "TimeoutStartSec=5400s".
    return {"0123abcd", when, program, std::chrono::seconds(5400)};
}

// This is a whole-line match, so a wanted setting cannot be found inside a longer line.
bool HasLine(const std::string& text, const std::string& line) {
    std::vector<std::string> lines;
    Tarnwick::SplitStrings(lines, text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(SystemdUnitsTest, ProgramPathsSystemdCannotReadBackAreRefusedNamingThePath) {
    // The refusal quotes the path with control and invalid bytes written as \xNN escapes, so a
    // line break shows as \x0A. The later cases are an overlong form, a UTF-16 surrogate, a
    // sequence cut short and a code point beyond U+10FFFF.
    const std::pair<std::string, std::string> refused[] = {
        {"", "\"\" is not absolute"},
        {"bin/tarnwick-cli", "\"bin/tarnwick-cli\" is not absolute"},
        {"~/bin/tarnwick-cli", "\"~/bin/tarnwick-cli\" is not absolute"},
        {"/opt/tarnwick/", "\"/opt/tarnwick/\" names a folder"},
        {"/opt/line\nbreak/tarnwick-cli", "\"/opt/line\\x0Abreak/tarnwick-cli\" holds a control"},
        {"/opt/tab\there", "\"/opt/tab\\x09here\" holds a control"},
        {"/opt/delete\x7F", "\"/opt/delete\\x7F\" holds a control"},
        {"/opt/\"quoted\"/tarnwick-cli", "\"/opt/\"quoted\"/tarnwick-cli\" holds a double quote"},
        {"/opt/it's/tarnwick-cli", "\"/opt/it's/tarnwick-cli\" holds an apostrophe"},
        {"/opt/back\\slash/tarnwick-cli", "\"/opt/back\\slash/tarnwick-cli\" holds a backslash"},
        {"/opt/latin1-\xDC"
         "ber",
         "\"/opt/latin1-\\xDCber\" is not valid UTF-8"},
        {"/opt/overlong-\xC0\xAF", "\"/opt/overlong-\\xC0\\xAF\" is not valid UTF-8"},
        {"/opt/surrogate-\xED\xA0\x80", "is not valid UTF-8"},
        {"/opt/cut-\xE2\x82", "is not valid UTF-8"},
        {"/opt/beyond-\xF4\x90\x80\x80", "is not valid UTF-8"},
    };
    for (const auto& [path, reason] : refused) {
        std::string refusal;
        EXPECT_FALSE(ExecStartProgram(path, refusal)) << path;
        EXPECT_NE(refusal.find(reason), std::string::npos) << refusal;
    }
    // Valid multibyte UTF-8 and the characters that systemd's and the shell's quoting must carry
    // ($, %, backticks, ;) are accepted.
    for (const std::string path : {"/opt/\xC3\x9C"
                                   "ber \xE2\x82\xAC/\xF0\x9D\x84\x9E/tarnwick-cli",
                                   "/a b/%h/$X/${Y}/`id`;x/tarnwick-cli"}) {
        std::string refusal;
        EXPECT_TRUE(ExecStartProgram(path, refusal)) << refusal;
    }
}

TEST(SystemdUnitsTest, TheServiceRunsOnlyScheduleRunWithinTheLimitAndTheTimerCatchesUp) {
    const JobSpec job = Job(At(Calendar::Kind::Daily, 2, 30));
    // The program is passed already quoted, as ExecStartProgram would give it, so this test judges
    // only the surrounding lines.
    const std::string service = SystemdServiceUnit(job, "\"/opt/tarnwick/tarnwick-cli\"");
    const std::string timer = SystemdTimerUnit(job);
    for (const std::string& text : {service, timer}) {
        // Both files must begin with the marker line. The listing test in SystemdJobsTest.cpp uses
        // that line to tell Tarnwick's timers from look-alikes.
        EXPECT_TRUE(text.starts_with(UnitMarkerLine("0123abcd") + "\n")) << text;
        EXPECT_TRUE(HasLine(text, "Description=Tarnwick snapshot schedule 0123abcd")) << text;
    }
    EXPECT_TRUE(HasLine(service, "Type=oneshot")) << service;
    EXPECT_TRUE(HasLine(service, "ExecStart=\"/opt/tarnwick/tarnwick-cli\" schedule run 0123abcd"))
        << service;
    EXPECT_TRUE(HasLine(service, "TimeoutStartSec=5400s")) << service;
    // A stop signals tarnwick-cli alone, which lets VBoxManage finish the snapshot under way.
    EXPECT_TRUE(HasLine(service, "KillMode=mixed")) << service;
    EXPECT_TRUE(HasLine(service, "TimeoutStopSec=660s")) << service;
    EXPECT_TRUE(HasLine(timer, "OnCalendar=*-*-* 02:30:00")) << timer;
    // Persistent=true has systemd run a time that was missed while the user manager was not
    // running.
    EXPECT_TRUE(HasLine(timer, "Persistent=true")) << timer;
    EXPECT_TRUE(HasLine(timer, "Unit=tarnwick-0123abcd.service")) << timer;
    EXPECT_TRUE(HasLine(timer, "WantedBy=timers.target")) << timer;
}

TEST(SystemdUnitsTest, TheCronLineRunsAtTheSameLocalTimesAndThereIsNoneForUtc) {
    // The minute comes before the hour. Every(24) runs at midnight, as "0 0". Cron numbers the
    // weekdays Sunday 0, Monday 1 and Saturday 6.
    const std::pair<Calendar, std::string> cases[] = {
        {Every(1), "0 * * * *"},
        {Every(6), "0 */6 * * *"},
        {Every(24), "0 0 * * *"},
        {At(Calendar::Kind::Daily, 2, 30), "30 2 * * *"},
        {At(Calendar::Kind::Daily, 0, 0), "0 0 * * *"},
        {At(Calendar::Kind::Weekly, 7, 5, Weekday::Sunday), "5 7 * * 0"},
        {At(Calendar::Kind::Weekly, 23, 59, Weekday::Monday), "59 23 * * 1"},
        {At(Calendar::Kind::Weekly, 12, 0, Weekday::Saturday), "0 12 * * 6"},
    };
    for (const auto& [when, times] : cases)
        EXPECT_EQ(CronLine(Job(when), "'/p'"), times + " '/p' schedule run 0123abcd");
    Calendar utc = At(Calendar::Kind::Daily, 2, 30);
    utc.utc = true;
    // A UTC schedule gets no cron line at all, since cron reads times as local.
    EXPECT_FALSE(CronLine(Job(utc), "'/p'"));
}

// crontab(5): an unescaped "%" ends the command (what follows becomes its standard input) and
// "\%" stands for "%". Crons differ on two backslashes: some keep both, others (FreeBSD's) make
// them one. None if the command would be cut.
std::optional<std::string> CronCommand(std::string_view field, bool pairsCollapse) {
    std::string command;
    for (std::size_t at = 0; at < field.size(); ++at) {
        const char next = at + 1 < field.size() ? field[at + 1] : '\0';
        // Past the end, next is '\0', so a trailing backslash is copied as it is.
        if (field[at] == '\\' && (next == '%' || (pairsCollapse && next == '\\'))) {
            command += next;
            ++at;
        } else if (field[at] == '%') {
            return std::nullopt;
        } else {
            command += field[at];
        }
    }
    return command;
}

TEST(SystemdUnitsTest, TheCronCommandStartsExactlyTheProgramThroughCronAndTheShell) {
    const TempFolder folder;
    const std::string programFolder = folder / AwkwardShellFolderName;
    std::filesystem::create_directories(programFolder);
    const std::string program = programFolder + "/tarnwick-cli";
    // The script prints $0 and each argument on its own line, which shows the exact path that ran
    // and how the arguments were split.
    WriteScript(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\"\n");

    const std::optional<std::string> line =
        CronLine(Job(At(Calendar::Kind::Daily, 2, 30), program), CrontabShellQuote(program));
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->starts_with("30 2 * * * ")) << *line;
    const std::string field = line->substr(std::string("30 2 * * * ").size());
    // Both cron dialects must yield a command that runs the same program with the same arguments.
    for (const bool pairsCollapse : {false, true}) {
        const std::optional<std::string> command = CronCommand(field, pairsCollapse);
        ASSERT_TRUE(command) << "cron would cut the command at a '%': " << field;
        // The command runs through /bin/sh -c, as cron runs it.
        const ProgramRun run = RunProgram({"/bin/sh", "-c", *command});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, program + "\nschedule\nrun\n0123abcd\n") << field;
    }
}

} // namespace
