/*
 * Checks that AppConfig's numeric setters clamp out-of-range values and still return true, and
 * that a new record has no app version until the built-in ones are set. The setter and getter
 * pairs are taken as member pointers, so one loop covers every field with a fresh config for each
 * case.
 */
#include "config/AppConfig.h"

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

// Traced from the table, the ranges are 1–500 snapshots, 1–36000 interval, 10–600 time-out and
// 1–250 kept. Values are clamped to the nearer end: a time-out of 5 becomes 10, INT32_MAX becomes
// 600, and INT32_MIN becomes 10 or 1 without overflow.
TEST(AppConfigRecord, NumericSettersClampIntoRange) {
    struct Case {
        bool (AppConfig::AppConfig::*set)(std::int32_t);
        std::int32_t (AppConfig::AppConfig::*get)() const;
        std::int32_t value, expected;
    } cases[] = {
        {&AppConfig::AppConfig::SetNumSnaps, &AppConfig::AppConfig::GetNumSnaps, -5, 1},
        {&AppConfig::AppConfig::SetNumSnaps, &AppConfig::AppConfig::GetNumSnaps, 0, 1},
        {&AppConfig::AppConfig::SetNumSnaps, &AppConfig::AppConfig::GetNumSnaps, 500, 500},
        {&AppConfig::AppConfig::SetNumSnaps, &AppConfig::AppConfig::GetNumSnaps, 501, 500},
        {&AppConfig::AppConfig::SetSnapsInterval, &AppConfig::AppConfig::GetSnapsInterval, 0, 1},
        {&AppConfig::AppConfig::SetSnapsInterval, &AppConfig::AppConfig::GetSnapsInterval, 40000,
         36000},
        {&AppConfig::AppConfig::SetSnapsInterval, &AppConfig::AppConfig::GetSnapsInterval, 300,
         300},
        {&AppConfig::AppConfig::SetSnapsTimeout, &AppConfig::AppConfig::GetSnapsTimeout, 0, 10},
        {&AppConfig::AppConfig::SetSnapsTimeout, &AppConfig::AppConfig::GetSnapsTimeout, 5, 10},
        {&AppConfig::AppConfig::SetSnapsTimeout, &AppConfig::AppConfig::GetSnapsTimeout, 601, 600},
        {&AppConfig::AppConfig::SetSnapsTimeout, &AppConfig::AppConfig::GetSnapsTimeout, INT32_MIN,
         10},
        {&AppConfig::AppConfig::SetSnapsTimeout, &AppConfig::AppConfig::GetSnapsTimeout, INT32_MAX,
         600},
        {&AppConfig::AppConfig::SetKeepNewest, &AppConfig::AppConfig::GetKeepNewest, INT32_MIN, 1},
        {&AppConfig::AppConfig::SetKeepNewest, &AppConfig::AppConfig::GetKeepNewest, 0, 1},
        {&AppConfig::AppConfig::SetKeepNewest, &AppConfig::AppConfig::GetKeepNewest, 1, 1},
        {&AppConfig::AppConfig::SetKeepNewest, &AppConfig::AppConfig::GetKeepNewest, 250, 250},
        {&AppConfig::AppConfig::SetKeepNewest, &AppConfig::AppConfig::GetKeepNewest, 251, 250},
    };
    for (const Case& c : cases) {
        AppConfig::AppConfig config;
        // The setter returns true even when it had to clamp the value.
        EXPECT_TRUE((config.*c.set)(c.value));
        EXPECT_EQ((config.*c.get)(), c.expected) << "value " << c.value;
    }
}

TEST(AppConfigRecord, BuiltInVersions) {
    AppConfig::AppConfig config;
    EXPECT_FALSE(config.GetAppVersion().IsSet());
    // SetAppVersion and SetConfigVersion take no value: they store the built-in versions checked
    // below.
    EXPECT_TRUE(config.SetAppVersion());
    EXPECT_TRUE(config.SetConfigVersion());
    EXPECT_EQ(config.GetAppVersion().GetFullVersion(), "2.0.0.0");
    EXPECT_EQ(config.GetConfigVersion().GetFullVersion(), "1.0.0.0");
}

} // namespace
