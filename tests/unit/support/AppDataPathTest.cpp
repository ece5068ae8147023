/*
 * Checks how GetAppDataPath builds the per-user data folder path, which ends in
 * Brackenholt/Tarnwick with a trailing separator. On POSIX the base is XDG_DATA_HOME when it is
 * absolute, otherwise an absolute HOME plus .local/share; on Windows it is the known local
 * app-data folder. The second argument asks for the folder chain to be created and the third
 * silences reports. A failure returns false and reports under ID 23, after any inner
 * CreateFullDirectory report under ID 50. Each test points the environment or the data-folder
 * override at its own TempFolder.
 */
#include "support/AppDataPath.h"

#include "common/DataFolder.h"
#include "common/ErrorLog.h"
#include "common/ReportingTest.h"
#include "common/TempFolder.h"
#include "common/TestPlatform.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

// ReportingTest supplies LoggedErrors and the captured output; the TempFolder member is fresh for
// each test, so no test touches the real user folders.
class AppDataPathTest : public ReportingTest {
protected:
    TempFolder folder;
};

TEST_F(AppDataPathTest, BaseFolderFromEnvironment) {
    if (OnWindows)
        GTEST_SKIP() << "XDG_DATA_HOME and HOME place the data folder on POSIX only";
    // HOME points into the temp folder but is never created, so the final check can show that
    // GetAppDataPath made nothing.
    const std::string home = folder / "home";
    // Each case pairs an XDG_DATA_HOME value with the expected path: an absolute value is used as
    // it is, a trailing slash is not doubled, and unset, empty or relative values fall back to
    // HOME plus .local/share.
    struct Case {
        const char* dataHome;
        std::string expected;
    } cases[] = {
        {"/data/abs", "/data/abs/Brackenholt/Tarnwick/"},
        {"/data/trailing/", "/data/trailing/Brackenholt/Tarnwick/"},
        {nullptr, home + "/.local/share/Brackenholt/Tarnwick/"},
        {"", home + "/.local/share/Brackenholt/Tarnwick/"},
        {"relative/data", home + "/.local/share/Brackenholt/Tarnwick/"}, // only absolute counts
    };
    // HOME stays set for the whole loop, while each iteration sets XDG_DATA_HOME only for its own
    // scope.
    ScopedEnv homeEnv("HOME", home.c_str());
    for (const Case& c : cases) {
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        // The path starts non-empty, so the check shows that GetAppDataPath replaces its content
        // rather than appending to it.
        PathString path = NativePath("old");
        // false, false: no directory is created and any failure would be reported, so an empty log
        // proves every case succeeded.
        EXPECT_TRUE(GetAppDataPath(path, false, false));
        EXPECT_EQ(NarrowPath(path), c.expected);
    }
    EXPECT_FALSE(FileExists(home)); // nothing is created without createDirectory
    EXPECT_TRUE(LoggedErrors().empty());
}

// The system's folder itself (no test folder in its place), which is only looked at.
TEST_F(AppDataPathTest, WindowsAsksForTheKnownLocalAppDataFolder) {
    if (!OnWindows)
        GTEST_SKIP() << "the known-folder query is Windows'";
    // The known-folder query must answer, agree with LOCALAPPDATA and name an existing folder
    // before the path built from it is checked.
    const std::optional<PathString> known = Tarnwick::Platform::LocalAppDataFolder();
    ASSERT_TRUE(known.has_value());
    const std::string folderText = NarrowPath(*known);
    // What Windows also hands every process in its environment.
    const char* fromEnvironment = std::getenv("LOCALAPPDATA");
    ASSERT_NE(fromEnvironment, nullptr);
    EXPECT_EQ(folderText, fromEnvironment);
    EXPECT_TRUE(std::filesystem::is_directory(*known));

    // Clearing the override lets GetAppDataPath reach the system folder; the result is only
    // checked after UseDataFolder has put a test folder back.
    SetAppDataBaseOverride(std::nullopt);
    PathString path;
    const bool found = GetAppDataPath(path, false, false);
    UseDataFolder(folder / "data"); // no later test may reach the user's folder
    EXPECT_TRUE(found);
    EXPECT_EQ(NarrowPath(path), folderText + "\\Brackenholt\\Tarnwick\\");
    EXPECT_TRUE(LoggedErrors().empty());
}

TEST_F(AppDataPathTest, CreatesTheFolderChainOnRequest) {
    // None of the parents of deep/data exist, so passing true as the second argument must create
    // every level.
    ScopedDataFolder data(folder / "deep/data");
    PathString path;
    EXPECT_TRUE(GetAppDataPath(path, true, false));
    EXPECT_EQ(NarrowPath(path), folder / "deep/data/Brackenholt/Tarnwick/");
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(AppDataPathTest, NoUsableBase) {
    if (OnWindows)
        GTEST_SKIP() << "no test can make Windows' known-folder query fail";
    // The frame for operation 23 followed by the detail line.
    const std::string expected = "Exception in <<Tarnwick::AppConfig::GetAppDataPath>>.\n\n"
                                 "Failed to obtain user local app data directory path.";
    struct Case {
        const char* dataHome;
        const char* home;
    } cases[] = {{"relative", nullptr}, {nullptr, nullptr}, {nullptr, "relative/home"}, {"", ""}};
    for (const Case& c : cases) {
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        ScopedEnv home("HOME", c.home);
        CaptureReports reports;
        PathString path = NativePath("unchanged");
        // The silent call comes first, so the single report counted afterwards can only come from
        // the second, non-silent call.
        EXPECT_FALSE(GetAppDataPath(path, true, true));
        EXPECT_TRUE(reports.Reports().empty());
        EXPECT_FALSE(GetAppDataPath(path, false, false));
        // When there is no base, path is left as it was, unlike the creation failure below, which
        // fills it first.
        EXPECT_EQ(NarrowPath(path), "unchanged");
        ASSERT_EQ(reports.Reports().size(), 1u);
        EXPECT_EQ(reports.Reports()[0].id, 23);
        EXPECT_EQ(reports.Reports()[0].message, expected);
    }
}

TEST_F(AppDataPathTest, FolderThatCannotBeCreated) {
    // A regular file sits where the data base should be, so the Brackenholt folder below it cannot
    // be created.
    WriteFileBytes(folder / "file", "x");
    ScopedDataFolder data(folder / "file");
    CaptureReports reports;
    PathString path;
    EXPECT_FALSE(GetAppDataPath(path, true, true));
    EXPECT_EQ(NarrowPath(path), folder / "file/Brackenholt/Tarnwick/"); // filled before it failed
    EXPECT_TRUE(reports.Reports().empty());

    EXPECT_FALSE(GetAppDataPath(path, true, false));
    ASSERT_EQ(reports.Reports().size(), 2u); // innermost first
    EXPECT_EQ(reports.Reports()[0].id, 50);
    EXPECT_EQ(reports.Reports()[0].message,
              "Exception in <<Tarnwick::CreateFullDirectory>>.\n\nUnable to create directory.");
    EXPECT_EQ(reports.Reports()[1].id, 23);
    EXPECT_EQ(reports.Reports()[1].message,
              "Exception in <<Tarnwick::AppConfig::GetAppDataPath>>.\n\n"
              "Failed to create directory local app data directory.");
}

} // namespace
