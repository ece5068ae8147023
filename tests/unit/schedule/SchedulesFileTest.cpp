/*
 * Checks how schedules are stored. SchedulesToXml and SchedulesFromXml round-trip a list. A
 * damaged text is reported in damage with an empty list, never read in part. ReadSchedules and
 * UpdateSchedules work on Schedules.xml in the test's data folder. UpdateSchedules hands the list
 * to a callback and returns an error text, or nothing on success. The last test covers the shape
 * of ids and tier labels.
 */
#include "schedule/SchedulesFile.h"

#include "common/DataFolder.h"
#include "common/TempFolder.h"
#include "common/TestPlatform.h"
#include "support/AppDataPath.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace Tarnwick::Schedule {
namespace {

Schedule Sample(const std::string& id) {
    Schedule s;
    s.id = id;
    s.vmUuid = "0a1b2c3d-0000-4000-8000-00000000abcd";
    // Quotes, markup characters, an apostrophe, non-ASCII, a tab and a newline all test the XML
    // escaping.
    s.vmName = "Build \"Box\" <&> 'Ü'\ttab\nline";
    s.when = {Calendar::Kind::Weekly, 1, 2, 30, Weekday::Sunday, true};
    s.count = 3;
    s.intervalSeconds = 90;
    s.tier = "weekly";
    s.keep = 4;
    s.vboxPath = "/opt/Virtual Box & co";
    s.timeoutSeconds = 20;
    s.lastNumber = 17;
    s.created = 1797000000;
    return s;
}

TEST(SchedulesFileTest, EverySchedulesFieldSurvivesTheFileByteForByte) {
    Schedule every = Sample("0123abcd");
    // Three schedules, one for each calendar kind, with every field set and one with a last run.
    every.when = {Calendar::Kind::EveryHours, 6, 0, 0, Weekday::Monday, false};
    every.tier = "hourly";
    Schedule daily = Sample("89ef4567");
    daily.when = {Calendar::Kind::Daily, 1, 23, 59, Weekday::Monday, false};
    daily.last = LastRun{1797001000, 1797001042, 1, "0 taken; failed: \"x\" & <y>"};
    const std::vector<Schedule> schedules{every, daily, Sample("feedbeef")};
    const std::string text = SchedulesToXml(schedules);
    const SchedulesRead read = SchedulesFromXml(text);
    ASSERT_FALSE(read.damage) << *read.damage;
    EXPECT_EQ(read.schedules, schedules);
    // Writing what was read gives back the same bytes.
    EXPECT_EQ(SchedulesToXml(read.schedules), text);
}

std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(SchedulesFileTest, ADamagedFileIsNamedWithItsFaultNeverReadInPart) {
    const std::string good = SchedulesToXml({Sample("0123abcd")});
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        // Each `from` must occur in the good text, since its position is taken without a check.
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {good.substr(0, good.size() / 2), "no well-formed XML"},
        {"<settings/>", "no <schedules>"},
        {replaced("version=\"1\"", "version=\"2\""), "newer Tarnwick"},
        {replaced("id=\"0123abcd\"", "id=\"../../x\""), "valid id"},
        {replaced("keep=\"4\"", "keep=\"0\""), "out of range"},
        {replaced("count=\"3\"", "count=\"3x\""), "out of range"},
        {replaced("calendar=\"weekly\"", "calendar=\"monthly\""), "calendar"},
        {replaced("day=\"Sunday\"", "day=\"Someday\""), "day of the week"},
        {replaced("at=\"02:30\"", "at=\"2:30\""), "HH:MM"},
        {replaced("tier=\"weekly\"", "tier=\"week ly\""), "tier"},
        {SchedulesToXml({Sample("0123abcd"), Sample("0123abcd")}), "stands twice"},
        // Nested past what the parser's recursion may meet: refused before it runs.
        {"<schedules version=\"1\">" + Repeated("<schedule>", 200000), "no well-formed XML"},
        {replaced("vm-name=\"", "vm-name=\"&#1;"), "no well-formed XML"},
    };
    for (const auto& c : cases) {
        const SchedulesRead read = SchedulesFromXml(c.text);
        ASSERT_TRUE(read.damage) << c.text;
        EXPECT_NE(read.damage->find(c.says), std::string::npos) << *read.damage;
        // Whatever the fault, no schedule is returned.
        EXPECT_TRUE(read.schedules.empty());
    }
}

// Each test in a data folder of its own.
class SchedulesFileOnDiskTest : public ::testing::Test {
protected:
    std::string FilePath() const {
        PathString folder;
        EXPECT_TRUE(GetAppDataPath(folder, true, true));
        // Schedules.xml in the data folder that the fixture sets up.
        return Testing::NarrowPath(folder) + "Schedules.xml";
    }
    Testing::TempFolder base;
    Testing::ScopedDataFolder data{base.Path()};
};

TEST_F(SchedulesFileOnDiskTest, UpdatesWriteAndADamagedFileIsNeverOverwritten) {
    // With no file yet, the list reads as empty and undamaged.
    EXPECT_TRUE(ReadSchedules().schedules.empty());
    EXPECT_FALSE(ReadSchedules().damage);
    // A false result, meaning no error text, is success.
    ASSERT_FALSE(UpdateSchedules([](std::vector<Schedule>& s) {
        s.push_back(Sample("0123abcd"));
        return true;
    }));
    ASSERT_EQ(ReadSchedules().schedules, std::vector<Schedule>{Sample("0123abcd")});

    // "nonsense" is not a valid id, and the closing tag is missing.
    const std::string damaged = "<schedules version=\"1\"><schedule id=\"nonsense\"/>";
    Testing::WriteFileBytes(FilePath(), damaged);
    EXPECT_TRUE(ReadSchedules().damage);
    bool changed = false;
    const std::optional<std::string> refused = UpdateSchedules([&](std::vector<Schedule>&) {
        changed = true;
        return true;
    });
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("left as it is"), std::string::npos) << *refused;
    // On a damaged file the callback is never called and the file keeps its bytes.
    EXPECT_FALSE(changed);
    EXPECT_EQ(Testing::ReadFileBytes(FilePath()), damaged);
}

// Runs of different machines end together and each records its own last run: none may lose
// another's (the file's lock serialises read-modify-write).
TEST_F(SchedulesFileOnDiskTest, ConcurrentUpdatesLoseNothing) {
    std::vector<Schedule> start;
    for (int i = 0; i < 8; ++i)
        start.push_back(Sample("0000000" + std::to_string(i)));
    ASSERT_FALSE(UpdateSchedules([&](std::vector<Schedule>& s) {
        s = start;
        return true;
    }));
    std::vector<std::thread> runs;
    for (int i = 0; i < 8; ++i)
        runs.emplace_back([i] {
            for (int round = 1; round <= 10; ++round)
                UpdateSchedules([&](std::vector<Schedule>& s) {
                    s[static_cast<std::size_t>(i)].lastNumber += 1;
                    return true;
                });
        });
    for (std::thread& run : runs)
        run.join();
    for (const Schedule& s : ReadSchedules().schedules)
        EXPECT_EQ(s.lastNumber, 27) << s.id;
}

TEST(ScheduleIdTest, NewIdsHaveTheShapeAndAvoidThoseTaken) {
    std::vector<Schedule> taken;
    std::set<std::string> seen;
    // 200 ids, each checked for shape and for being unique among those already taken.
    for (int i = 0; i < 200; ++i) {
        const std::string id = NewScheduleId(taken);
        EXPECT_TRUE(IsScheduleId(id)) << id;
        EXPECT_TRUE(seen.insert(id).second) << id;
        taken.push_back(Sample(id));
    }
    // An id is eight lowercase hex digits: uppercase, seven or nine digits, the letter g and a
    // path are all refused.
    for (const char* bad : {"0123ABCD", "0123abc", "0123abcde", "0123abcg", "../a/bcd"})
        EXPECT_FALSE(IsScheduleId(bad)) << bad;
    for (const char* tier : {"daily", "Hourly_2", "a", "x-y"})
        EXPECT_TRUE(IsTierLabel(tier)) << tier;
    // Letters, digits, underscore and hyphen pass, while empty text, spaces, non-ASCII, slashes,
    // quotes and 33 characters are refused.
    for (const std::string& tier :
         std::vector<std::string>{"", "two words", "ü", "a/b", "a\"b", std::string(33, 'a')})
        EXPECT_FALSE(IsTierLabel(tier)) << tier;
}

} // namespace
} // namespace Tarnwick::Schedule
