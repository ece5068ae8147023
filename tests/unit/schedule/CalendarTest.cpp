/*
 * Tests the schedule calendar: parsing of the command-line parts, descriptions, and next run times
 * in UTC and in a local zone across clock changes. It also covers the daylight-saving warning and
 * the UTC text format. Local cases set TZ to Europe/Berlin and skip on Windows.
 */
#include "schedule/Calendar.h"

#include "common/TempFolder.h"
#include "common/TestPlatform.h"
#include "schedule/UtcTime.h"

#include <ctime>
#include <gtest/gtest.h>

namespace Tarnwick::Schedule {
namespace {

using Testing::ScopedEnv;

// Dereferences the parse result unchecked, so every text given to it must be a valid UTC text.
std::time_t At(const char* utc) {
    return *ParseUtcText(utc);
}

// Turns times into text so that a failed comparison prints readable times.
std::vector<std::string> UtcTexts(const std::vector<std::time_t>& times) {
    std::vector<std::string> texts;
    for (const std::time_t t : times)
        texts.push_back(UtcText(t));
    return texts;
}

// 5 is rejected while 6 and 8 are accepted, so the accepted hours are not a plain range from 1 to
// 24; "08" shows that a leading zero is allowed. Times need two digits on each side of a colon and
// nothing more, and weekdays are full or three-letter English names in any case.
TEST(CalendarTest, ParsesOnlyWhatTheCommandLineDocuments) {
    const struct {
        const char* text;
        std::optional<int> hours;
    } everyCases[] = {{"1", 1},   {"6", 6},   {"24", 24}, {"08", 8},  {"5", {}},  {"0", {}},
                      {"25", {}}, {"48", {}}, {"", {}},   {"6h", {}}, {"-6", {}}, {"120", {}}};
    for (const auto& c : everyCases)
        EXPECT_EQ(ParseEveryHours(c.text), c.hours) << c.text;

    const struct {
        const char* text;
        std::optional<std::pair<int, int>> at;
    } timeCases[] = {{"02:30", std::pair(2, 30)},
                     {"00:00", std::pair(0, 0)},
                     {"23:59", std::pair(23, 59)},
                     {"24:00", {}},
                     {"12:60", {}},
                     {"2:30", {}},
                     {"02:3", {}},
                     {"0230", {}},
                     {"02-30", {}},
                     {"", {}},
                     {" 02:30", {}}};
    for (const auto& c : timeCases)
        EXPECT_EQ(ParseTimeOfDay(c.text), c.at) << c.text;

    EXPECT_EQ(ParseWeekday("mon"), Weekday::Monday);
    EXPECT_EQ(ParseWeekday("SUNDAY"), Weekday::Sunday);
    EXPECT_EQ(ParseWeekday("Thu"), Weekday::Thursday);
    EXPECT_EQ(ParseWeekday("th"), std::nullopt);
    EXPECT_EQ(ParseWeekday("mond"), std::nullopt);
    EXPECT_EQ(ParseWeekday(""), std::nullopt);
}

TEST(CalendarTest, DescribesEachKind) {
    // Fields not given take their defaults. An interval of 1 is written in the singular, and a
    // weekly calendar's nominal interval is 7 × 24 = 168 hours.
    Calendar every{Calendar::Kind::EveryHours, 6};
    EXPECT_EQ(DescribeCalendar(every), "every 6 hours");
    every.everyHours = 1;
    EXPECT_EQ(DescribeCalendar(every), "every hour");
    Calendar weekly{Calendar::Kind::Weekly, 1, 2, 5, Weekday::Sunday, true};
    EXPECT_EQ(DescribeCalendar(weekly), "weekly on Sunday at 02:05 UTC");
    EXPECT_EQ(NominalInterval(weekly), std::chrono::hours(168));
}

// UTC calendars need no zone: the same answers on every machine.
TEST(CalendarTest, NextRunsInUtcFollowTheCalendarStrictlyAfterTheGivenTime) {
    // Each case asks for three runs. Six-hour runs fall at 00, 06, 12 and 18 o'clock, counted from
    // midnight and not from the given time, and runs cross a year end and the leap day 2028-02-29
    // without a gap.
    const struct {
        Calendar when;
        const char* after;
        std::vector<std::string> runs;
    } cases[] = {
        {{Calendar::Kind::EveryHours, 6, 0, 0, Weekday::Monday, true},
         "2026-12-18T05:59:59Z",
         {"2026-12-18T06:00:00Z", "2026-12-18T12:00:00Z", "2026-12-18T18:00:00Z"}},
        // A run at the very moment given is not "next".
        {{Calendar::Kind::EveryHours, 6, 0, 0, Weekday::Monday, true},
         "2026-12-18T06:00:00Z",
         {"2026-12-18T12:00:00Z", "2026-12-18T18:00:00Z", "2026-12-19T00:00:00Z"}},
        {{Calendar::Kind::EveryHours, 24, 0, 0, Weekday::Monday, true},
         "2026-12-31T23:00:00Z",
         {"2027-01-01T00:00:00Z", "2027-01-02T00:00:00Z", "2027-01-03T00:00:00Z"}},
        {{Calendar::Kind::Daily, 1, 2, 30, Weekday::Monday, true},
         "2028-02-28T03:00:00Z",
         {"2028-02-29T02:30:00Z", "2028-03-01T02:30:00Z", "2028-03-02T02:30:00Z"}},
        // 2026-12-18 is a Friday.
        {{Calendar::Kind::Weekly, 1, 2, 30, Weekday::Friday, true},
         "2026-12-18T02:29:00Z",
         {"2026-12-18T02:30:00Z", "2026-12-25T02:30:00Z", "2027-01-01T02:30:00Z"}},
        {{Calendar::Kind::Weekly, 1, 23, 59, Weekday::Sunday, true},
         "2026-12-18T00:00:00Z",
         {"2026-12-20T23:59:00Z", "2026-12-27T23:59:00Z", "2027-01-03T23:59:00Z"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UtcTexts(NextRuns(c.when, At(c.after), 3)), c.runs) << DescribeCalendar(c.when);
}

// Local calendars around Europe/Berlin's clock changes in 2027 (28 March 02:00 -> 03:00,
// 31 October 03:00 -> 02:00), answered as systemd answers them: a skipped time is no run that
// day, a repeated time runs once, at its first occurrence.
class BerlinCalendarTest : public ::testing::Test {
protected:
    // Called after the zone member has set TZ, so the C library reads the Berlin rules before the
    // test runs.
    void SetUp() override {
        if (Testing::OnWindows)
            GTEST_SKIP() << "the C runtime on Windows reads no zone rules from TZ";
        tzset();
    }
    void TearDown() override { tzset(); }
    ScopedEnv zone{"TZ", "Europe/Berlin"};
};

// Berlin is UTC+1 in winter and UTC+2 in summer. On 28 March 02:30 does not exist, so the next
// daily run is 29 March 02:30 CEST, which is 00:30Z. On 31 October 02:30 first falls at 00:30Z;
// from 1 November 02:30 CET is 01:30Z. Hourly runs from 01:00 local, which is 00:00Z, jump to
// 03:00 CEST, which is 01:00Z.
TEST_F(BerlinCalendarTest, NextRunsSkipTheGapAndRunTheRepeatOnce) {
    const Calendar daily{Calendar::Kind::Daily, 1, 2, 30, Weekday::Monday, false};
    EXPECT_EQ(UtcTexts(NextRuns(daily, At("2027-03-27T12:00:00Z"), 3)),
              (std::vector<std::string>{"2027-03-29T00:30:00Z", "2027-03-30T00:30:00Z",
                                        "2027-03-31T00:30:00Z"}));
    EXPECT_EQ(UtcTexts(NextRuns(daily, At("2027-10-30T12:00:00Z"), 3)),
              (std::vector<std::string>{"2027-10-31T00:30:00Z", "2027-11-01T01:30:00Z",
                                        "2027-11-02T01:30:00Z"}));
    const Calendar hourly{Calendar::Kind::EveryHours, 1, 0, 0, Weekday::Monday, false};
    // 02:00 does not exist on 28 March; 02:00 comes twice on 31 October and runs once.
    EXPECT_EQ(UtcTexts(NextRuns(hourly, At("2027-03-27T23:30:00Z"), 3)),
              (std::vector<std::string>{"2027-03-28T00:00:00Z", "2027-03-28T01:00:00Z",
                                        "2027-03-28T02:00:00Z"}));
    EXPECT_EQ(UtcTexts(NextRuns(hourly, At("2027-10-30T23:30:00Z"), 3)),
              (std::vector<std::string>{"2027-10-31T00:00:00Z", "2027-10-31T02:00:00Z",
                                        "2027-10-31T03:00:00Z"}));
}

// From 10 January the warning names the March gap, and from 10 April the October repeat. A noon
// time never meets a change, a UTC calendar never warns, and a weekly calendar warns only for
// Sunday, the day of the change.
TEST_F(BerlinCalendarTest, WarnsOfATimeTheClocksSkipOrRepeat) {
    const Calendar daily{Calendar::Kind::Daily, 1, 2, 30, Weekday::Monday, false};
    const std::optional<std::string> gap = DaylightSavingWarning(daily, At("2027-01-10T12:00:00Z"));
    ASSERT_TRUE(gap);
    EXPECT_NE(gap->find("2027-03-28"), std::string::npos) << *gap;
    EXPECT_NE(gap->find("no run that day"), std::string::npos) << *gap;
    const std::optional<std::string> repeat =
        DaylightSavingWarning(daily, At("2027-04-10T12:00:00Z"));
    ASSERT_TRUE(repeat);
    EXPECT_NE(repeat->find("2027-10-31"), std::string::npos) << *repeat;
    // A weekly time meets the gap only on the day it runs: Sunday 28 March.
    Calendar weekly = daily;
    weekly.kind = Calendar::Kind::Weekly;
    weekly.day = Weekday::Monday;
    const std::optional<std::string> mondays =
        DaylightSavingWarning(weekly, At("2027-01-10T12:00:00Z"));
    EXPECT_FALSE(mondays) << *mondays;
    weekly.day = Weekday::Sunday;
    EXPECT_TRUE(DaylightSavingWarning(weekly, At("2027-01-10T12:00:00Z")));
    Calendar noon = daily;
    noon.hour = 12;
    EXPECT_FALSE(DaylightSavingWarning(noon, At("2027-01-10T12:00:00Z")));
    Calendar utc = daily;
    utc.utc = true;
    EXPECT_FALSE(DaylightSavingWarning(utc, At("2027-01-10T12:00:00Z")));
}

// Round trips include a leap day. Impossible dates, hour 24, a space in place of T, a zone offset,
// an empty text and a date alone are all rejected.
TEST(UtcTimeTest, ReadsBackWhatItWritesAndNothingElse) {
    for (const std::time_t t : {std::time_t{0}, std::time_t{951782400}, std::time_t{4102444799}})
        EXPECT_EQ(ParseUtcText(UtcText(t)), t) << UtcText(t);
    EXPECT_EQ(UtcText(951782400), "2000-02-29T00:00:00Z");
    for (const char* bad : {"2026-02-30T00:00:00Z", "2026-12-18T24:00:00Z", "2026-12-18 01:00:00Z",
                            "2026-12-18T01:00:00+01", "", "2026-12-18"})
        EXPECT_EQ(ParseUtcText(bad), std::nullopt) << bad;
}

} // namespace
} // namespace Tarnwick::Schedule
