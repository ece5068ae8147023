/*
 * Checks JudgeSchedule, which rates one schedule's health from the age of its newest own snapshot,
 * its last run, its creation time and the age limits. It returns a line that starts with the
 * health name, the tier, the id and the machine name. Worse ranks healths the way monitors do.
 * ParseDuration and DescribeDuration convert between durations and their text forms.
 */
#include "schedule/ScheduleStatus.h"

#include <gtest/gtest.h>

namespace Tarnwick::Schedule {
namespace {

using namespace std::chrono_literals;

// A fixed now makes every age exact.
constexpr std::time_t Now = 1797000000;

TEST(ScheduleStatusTest, AgesAndLastResultsGiveTheMonitorsExitCodes) {
    Schedule daily;
    daily.id = "1a2b3c4d";
    daily.tier = "daily";
    daily.vmName = "web01";
    daily.when = {Calendar::Kind::Daily, 1, 2, 30, Weekday::Monday, false};
    // Created 30 days ago, so a new schedule's grace period never applies to these cases.
    daily.created = Now - 30 * 86400;
    // The failed run differs only in its third field and its summary.
    const LastRun ok{Now - 3600, Now - 3590, 0, "1 taken"};
    const LastRun failed{Now - 3600, Now - 3590, 1, "0 taken; failed: the machine is gone"};
    // daily-1 is 40 days old, but daily-2 has the higher number, so the given age is the one
    // judged.
    const auto snapshotAged = [](std::chrono::seconds age) {
        return std::vector<OwnSnapshot>{{"daily-1", "u1", 1, Now - 40 * 86400},
                                        {"daily-2", "u2", 2, Now - age.count()}};
    };
    // The names put the default limits between them: 20h is Ok, 37h (past 1.5 days) is a Warning,
    // and 73h (past 3 days) is Critical.
    const struct {
        const char* name;
        // nullopt means VirtualBox could not list the snapshots, which is judged Unknown.
        std::optional<std::vector<OwnSnapshot>> own;
        // nullopt means the schedule has never run.
        std::optional<LastRun> last;
        // With limits {4h, 6h}, 5h gives a Warning and 7h gives Critical.
        AgeLimits limits;
        // With no dated snapshot, age counts from creation: one hour is Ok, four days is Critical.
        std::time_t created;
        // A failed last run raises Ok to a Warning but leaves Critical as it is.
        Health health;
    } cases[] = {
        {"fresh", snapshotAged(20h), ok, {}, daily.created, Health::Ok},
        {"past 1.5 days", snapshotAged(37h), ok, {}, daily.created, Health::Warning},
        {"past 3 days", snapshotAged(73h), ok, {}, daily.created, Health::Critical},
        {"fresh but the last run failed",
         snapshotAged(20h),
         failed,
         {},
         daily.created,
         Health::Warning},
        {"old and the last run failed",
         snapshotAged(80h),
         failed,
         {},
         daily.created,
         Health::Critical},
        {"own limits", snapshotAged(5h), ok, {4h, 6h}, daily.created, Health::Warning},
        {"own limits, critical", snapshotAged(7h), ok, {4h, 6h}, daily.created, Health::Critical},
        {"VirtualBox cannot list", std::nullopt, ok, {}, daily.created, Health::Unknown},
        {"no snapshot, made an hour ago",
         std::vector<OwnSnapshot>{},
         std::nullopt,
         {},
         Now - 3600,
         Health::Ok},
        {"no snapshot, made four days ago",
         std::vector<OwnSnapshot>{},
         std::nullopt,
         {},
         Now - 4 * 86400,
         Health::Critical},
        {"only a snapshot that does not say when",
         std::vector<OwnSnapshot>{{"daily-1", "u", 1, std::nullopt}},
         ok,
         {},
         Now - 4 * 86400,
         Health::Critical},
    };
    for (const auto& c : cases) {
        Schedule s = daily;
        s.last = c.last;
        s.created = c.created;
        const ScheduleHealth judged =
            JudgeSchedule({s, c.own, "VBoxManage: error: no such machine"}, Now, c.limits);
        EXPECT_EQ(judged.health, c.health) << c.name << ": " << judged.line;
        // An rfind from position 0 that returns 0 checks that the line starts with the prefix.
        EXPECT_EQ(judged.line.rfind(HealthName(c.health) + " daily 1a2b3c4d (web01): ", 0), 0u)
            << judged.line;
    }
}

// Two snapshots taken within one second: the higher number is the newer one.
TEST(ScheduleStatusTest, TheNewestOwnSnapshotIsTheHighestNumberThatSaysWhen) {
    Schedule daily;
    daily.when = {Calendar::Kind::Daily, 1, 2, 30, Weekday::Monday, false};
    // daily-9 has the highest number but no time, so it is skipped. daily-8 and daily-7 share a
    // time, and the higher number wins whatever the list order.
    const ScheduleHealth judged =
        JudgeSchedule({daily,
                       std::vector<OwnSnapshot>{{"daily-8", "b", 8, Now - 60},
                                                {"daily-9", "c", 9, std::nullopt},
                                                {"daily-7", "a", 7, Now - 60}},
                       ""},
                      Now, {});
    EXPECT_EQ(judged.newestName, "daily-8");
    // Now - 60 gives an age of exactly 60 seconds.
    EXPECT_EQ(judged.newestAge, std::chrono::seconds(60));
}

// The ranking is Ok, then Unknown, then Warning, then Critical, with the worst last.
TEST(ScheduleStatusTest, TheWorstWinsAsMonitorsRankThem) {
    EXPECT_EQ(Worse(Health::Ok, Health::Unknown), Health::Unknown);
    EXPECT_EQ(Worse(Health::Unknown, Health::Warning), Health::Warning);
    EXPECT_EQ(Worse(Health::Critical, Health::Unknown), Health::Critical);
    EXPECT_EQ(Worse(Health::Warning, Health::Ok), Health::Warning);
}

TEST(ScheduleStatusTest, DurationsReadAndWrite) {
    const struct {
        const char* text;
        std::optional<std::chrono::seconds> duration;
    } cases[] = {{"90m", 90min}, {"36h", 36h},    {"2d", 48h}, {"1w", 168h},
                 {"45s", 45s},   {"3600", 3600s}, {"0", {}},   {"h", {}},
                 {"1.5h", {}},   {"-1h", {}},     {"", {}},    {"2x", {}}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseDuration(c.text), c.duration) << c.text;
    // At most two units are shown, starting from the largest. 3h 12m 5s drops its seconds, and 48h
    // 1s shows as "2d" because the hours are zero and the seconds are third.
    EXPECT_EQ(DescribeDuration(3h + 12min + 5s), "3h 12m");
    EXPECT_EQ(DescribeDuration(48h + 1s), "2d");
    EXPECT_EQ(DescribeDuration(45s), "45s");
    EXPECT_EQ(DescribeDuration(0s), "0s");
}

} // namespace
} // namespace Tarnwick::Schedule
