// The units and calendars as systemd itself reads them: systemd-analyze runs without a running
// manager when XDG_RUNTIME_DIR names a folder.

#include "SystemdTestSupport.h"
#include "schedule/Calendar.h"
#include "schedule/SystemdUnits.h"
#include "support/StringUtils.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>

using namespace Tarnwick::Schedule;
using namespace Tarnwick::Testing;

namespace {

// Only the kind, the interval and the zone are set; the other fields keep their defaults.
Calendar Every(int hours, bool utc = false) {
    Calendar when;
    when.kind = Calendar::Kind::EveryHours;
    when.everyHours = hours;
    when.utc = utc;
    return when;
}

Calendar At(Calendar::Kind kind, int hour, int minute, Weekday day = Weekday::Monday,
            bool utc = false) {
    Calendar when;
    when.kind = kind;
    when.hour = hour;
    when.minute = minute;
    when.day = day;
    when.utc = utc;
    return when;
}

// Monday only fills the day field.
Calendar Daily(int hour, int minute, bool utc = false) {
    return At(Calendar::Kind::Daily, hour, minute, Weekday::Monday, utc);
}

Calendar Weekly(Weekday day, int hour, int minute, bool utc = false) {
    return At(Calendar::Kind::Weekly, hour, minute, day, utc);
}

// "2027-03-28 00:30" (UTC) as a time.
std::time_t Utc(const char* text) {
    // Zeroed, so the seconds and all unparsed fields are 0.
    std::tm parts{};
    std::sscanf(text, "%d-%d-%d %d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                &parts.tm_hour, &parts.tm_min);
    // tm counts years from 1900 and months from 0: "2027-03-28 00:30" becomes tm_year 127 and
    // tm_mon 2.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // timegm reads the fields as UTC, whatever the local zone is.
    return ::timegm(&parts);
}

std::string UtcText(std::time_t when) {
    std::tm parts{};
    ::gmtime_r(&when, &parts);
    char text[32];
    // The 19 characters here match the slice taken from systemd's output, for example "2027-03-29
    // 00:30:00".
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    Tarnwick::SplitStrings(lines, text);
    return lines;
}

class SystemdAnalyzeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::optional<std::string> found = FindProgram("systemd-analyze");
        // A missing systemd-analyze fails each test in SetUp, instead of skipping it.
        ASSERT_TRUE(found) << "systemd-analyze is not installed (Debian: the package systemd; "
                              "tools/install-deps test)";
        analyze = *found;
        // The folder that XDG_RUNTIME_DIR names, which lets systemd-analyze run without a manager.
        std::filesystem::create_directories(runtimeFolder);
    }

    ProgramRun Analyze(std::vector<std::string> arguments) const {
        // The program path goes first, as the command name.
        arguments.insert(arguments.begin(), analyze);
        return RunProgram(arguments);
    }

    const TempFolder folder;
    const std::string runtimeFolder = folder / "run";
    // Declared after folder and runtimeFolder, so the variable names a path that is already set.
    const ScopedEnv runtime{"XDG_RUNTIME_DIR", runtimeFolder.c_str()};
    std::string analyze;
};

// verify also checks that the program exists and is executable; only the exact path does, so a
// program read back in any other way fails it.
TEST_F(SystemdAnalyzeTest, TheUnitsVerifyCleanlyAndNameExactlyTheProgramInAnAwkwardFolder) {
    const std::string programFolder = folder / AwkwardFolderName;
    std::filesystem::create_directories(programFolder);
    const std::string program = programFolder + "/tarnwick-cli";
    WriteScript(program, "#!/bin/sh\nexit 0\n");
    std::string refusal;
    // Returns the quoted path, or nothing with the reason in refusal.
    const std::optional<std::string> quoted = ExecStartProgram(program, refusal);
    ASSERT_TRUE(quoted) << refusal;

    const std::string units = folder / "units";
    std::filesystem::create_directories(units);
    const std::string service = units + "/" + ServiceUnitName("0123abcd");
    const std::string timer = units + "/" + TimerUnitName("0123abcd");
    // The three calendar kinds are written in turn to the same two unit files, and each version is
    // verified.
    for (const Calendar& when : {Daily(2, 30), Every(6, true), Weekly(Weekday::Sunday, 23, 59)}) {
        const JobSpec job{"0123abcd", when, program, std::chrono::seconds(5400)};
        WriteFileBytes(service, SystemdServiceUnit(job, *quoted));
        WriteFileBytes(timer, SystemdTimerUnit(job));
        const ProgramRun run = Analyze({"verify", "--user", service, timer});
        EXPECT_EQ(run.exitCode, 0) << SystemdOnCalendar(when);
        // A clean verify prints nothing.
        EXPECT_EQ(run.output, "") << SystemdOnCalendar(when);
    }

    // With the program moved away, verify must fail and name the missing path.
    std::filesystem::rename(program, programFolder + "/elsewhere");
    const ProgramRun missing = Analyze({"verify", "--user", service, timer});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.output.find("tarnwick-cli"), std::string::npos) << missing.output;
}

// The paths ExecStartProgram refuses for their quote, apostrophe or backslash: systemd refuses
// them too, however they are escaped.
TEST_F(SystemdAnalyzeTest, SystemdStartsNoProgramWhosePathHoldsAQuoteOrABackslash) {
    for (const std::string name : {"double\"quote", "apo'strophe", "back\\slash"}) {
        const std::string program = folder / (name + "/tarnwick-cli");
        std::filesystem::create_directories(folder / name);
        WriteScript(program, "#!/bin/sh\nexit 0\n");
        std::string refusal;
        EXPECT_FALSE(ExecStartProgram(program, refusal)) << name;

        std::string escaped;
        for (const char c : program)
            escaped += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        const std::string service = folder / "check.service";
        WriteFileBytes(service, "[Service]\nType=oneshot\nExecStart=\"" + escaped + "\" run\n");
        const ProgramRun run = Analyze({"verify", "--user", service});
        EXPECT_NE(run.exitCode, 0) << name;
        EXPECT_NE(run.output.find("special characters"), std::string::npos) << run.output;
    }
}

TEST_F(SystemdAnalyzeTest, EveryCalendarsOnCalendarIsReadAsWrittenAndAWrongOneIsRefused) {
    std::vector<Calendar> calendars;
    // In both local time and UTC: all 8 divisors of 24 as intervals, 3 daily times and all 7
    // weekdays, 36 calendars in all.
    for (const bool utc : {false, true}) {
        for (const int hours : {1, 2, 3, 4, 6, 8, 12, 24})
            calendars.push_back(Every(hours, utc));
        for (const auto& [hour, minute] : {std::pair(0, 0), {2, 30}, {23, 59}})
            calendars.push_back(Daily(hour, minute, utc));
        for (int day = 0; day < 7; ++day)
            calendars.push_back(Weekly(static_cast<Weekday>(day), 2, 30, utc));
    }
    std::vector<std::string> arguments = {"calendar"};
    for (const Calendar& when : calendars)
        arguments.push_back(SystemdOnCalendar(when));
    const ProgramRun run = Analyze(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // systemd prints each one's normalized form, and its original form only when they differ.
    std::vector<std::string> normalized;
    for (const std::string& line : Lines(run.output)) {
        // With no "Original form:" line, every string was already in systemd's normalized form.
        EXPECT_EQ(line.find("Original form:"), std::string::npos) << line;
        if (const std::size_t at = line.find("Normalized form: "); at != std::string::npos)
            normalized.push_back(line.substr(at + std::string("Normalized form: ").size()));
    }
    // The normalized forms come back in the order given, each equal to what was written.
    EXPECT_EQ(normalized, std::vector<std::string>(arguments.begin() + 1, arguments.end()));

    // Hour 25 is refused, which shows the command rejects a wrong calendar.
    EXPECT_NE(Analyze({"calendar", "*-*-* 25:00:00"}).exitCode, 0);
}

// One comparison: the calendar, the UTC start time, and how many elapses to compare.
struct RunsCase {
    const char* name;
    Calendar when;
    const char* after; // UTC
    int count;
};

// systemd's own next elapses against NextRuns, in a zone with daylight-saving time: the spring
// gap (02:00 to 03:00 does not exist on 2027-03-28) and the autumn repeat (02:00 to 03:00 comes
// twice on 2027-10-31).
TEST_F(SystemdAnalyzeTest, NextRunsAreTheTimesSystemdElapsesAt) {
    const LocalZone berlin("Europe/Berlin");
    // In the autumn case "between the two 02:30s", 00:45 UTC is 02:45 summer time: after the first
    // 02:30 and before the repeated one.
    const RunsCase cases[] = {
        {"every 6 hours", Every(6), "2027-01-10 03:00", 5},
        {"every 24 hours", Every(24), "2027-03-27 12:00", 3},
        {"daily 02:30", Daily(2, 30), "2027-06-01 12:00", 3},
        {"weekly Sunday 02:30", Weekly(Weekday::Sunday, 2, 30), "2027-06-01 12:00", 3},
        {"weekly Monday 00:15", Weekly(Weekday::Monday, 0, 15), "2027-05-02 21:00", 3},
        {"daily 02:30 UTC", Daily(2, 30, true), "2027-03-27 12:00", 3},
        {"weekly Sunday 23:30 UTC", Weekly(Weekday::Sunday, 23, 30, true), "2027-03-20 12:00", 2},
        {"every 6 hours UTC", Every(6, true), "2027-03-27 23:30", 4},
        {"spring gap: daily 02:30", Daily(2, 30), "2027-03-27 12:00", 3},
        {"spring gap: weekly Sunday 02:30", Weekly(Weekday::Sunday, 2, 30), "2027-03-20 12:00", 3},
        {"spring gap: every hour", Every(1), "2027-03-27 23:30", 4},
        {"spring gap: every 2 hours", Every(2), "2027-03-27 23:30", 3},
        {"autumn repeat: daily 02:30", Daily(2, 30), "2027-10-30 12:00", 3},
        {"autumn repeat: between the two 02:30s", Daily(2, 30), "2027-10-31 00:45", 2},
        {"autumn repeat: every hour", Every(1), "2027-10-30 23:30", 5},
    };
    for (const RunsCase& test : cases) {
        const std::time_t after = Utc(test.after);
        const ProgramRun run =
            Analyze({"calendar", "--iterations=" + std::to_string(test.count),
                     "--base-time=@" + std::to_string(after), SystemdOnCalendar(test.when)});
        ASSERT_EQ(run.exitCode, 0) << test.name << "\n" << run.output;
        // "       (in UTC): Mon 2027-03-29 00:30:00 UTC", once per elapse.
        std::vector<std::string> systemd;
        for (const std::string& line : Lines(run.output))
            if (const std::size_t at = line.find("(in UTC): "); at != std::string::npos)
                systemd.push_back(line.substr(at + std::string("(in UTC): Mon ").size(), 19));
        std::vector<std::string> ours;
        // NextRuns gives the same number of elapses after the same start, for comparison with
        // systemd.
        for (const std::time_t when : NextRuns(test.when, after, test.count))
            ours.push_back(UtcText(when));
        EXPECT_EQ(ours, systemd) << test.name << " (" << SystemdOnCalendar(test.when) << "), after "
                                 << test.after << " UTC";
    }
}

} // namespace
