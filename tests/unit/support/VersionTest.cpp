/*
 * Checks Version: a version is set only when all four parts pass validation, a rejected SetVersion
 * keeps the earlier value, reading an unset version reports and yields empty text, and the app
 * version is fixed. Every failure is checked by its id and its exact message, read back through
 * LoggedErrors().
 */
#include "support/Version.h"

#include "common/ErrorLog.h"
#include "common/ReportingTest.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

// Adds nothing to ReportingTest; the tests read the logged errors through its LoggedErrors().
class VersionTest : public ReportingTest {};

TEST_F(VersionTest, SetVersionValidatesEveryPart) {
    struct Case {
        int major, minor, revision, build;
        bool valid;
    } cases[] = {
        {1, 0, 0, 0, true},   {2, 10, 0, 7, true},
        {0, 0, 0, 0, false},  {1, -1, 0, 0, false},
        {1, 0, -1, 0, false}, {1, 0, 0, -1, false},
        {-5, 1, 1, 1, false}, {2147483647, 2147483647, 2147483647, 2147483647, true},
    };
    // Each case uses a fresh Version, so IsSet() shows whether that one call alone was accepted.
    for (const Case& c : cases) {
        Version v;
        EXPECT_EQ(v.SetVersion(c.major, c.minor, c.revision, c.build), c.valid);
        EXPECT_EQ(v.IsSet(), c.valid);
    }
    // Five of the eight cases are rejected, so there are exactly five entries, one per rejected
    // call, each with id 3; accepted calls log nothing.
    const auto logged = LoggedErrors();
    ASSERT_EQ(logged.size(), 5u);
    for (const auto& entry : logged) {
        EXPECT_EQ(entry.id, 3);
        EXPECT_EQ(
            entry.message,
            "Exception in <<Tarnwick::Version::Version::SetVersion>>.\n\nInvalid version part.");
    }
}

TEST_F(VersionTest, InvalidPartLeavesEarlierValueUntouched) {
    Version v;
    ASSERT_TRUE(v.SetVersion(2, 10, 0, 7));
    // The rejected call must not partly overwrite the parts that are already set.
    EXPECT_FALSE(v.SetVersion(1, -1, 0, 0));
    EXPECT_TRUE(v.IsSet());
    EXPECT_EQ(v.GetFullVersion(), "2.10.0.7");
}

TEST_F(VersionTest, FullVersionOfUnsetValueReportsAndIsEmpty) {
    Version v;
    // An unset version gives an empty string and one report with id 2.
    EXPECT_EQ(v.GetFullVersion(), "");
    const auto logged = LoggedErrors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].id, 2);
    EXPECT_EQ(logged[0].message,
              "Exception in <<Tarnwick::Version::Version::GetFullVersion>>.\n\nThe version has not "
              "been set.");
}

TEST_F(VersionTest, CurrentAppVersion) {
    EXPECT_EQ(GetCurrentAppVersion(), "2.0.0.0");
}

} // namespace
