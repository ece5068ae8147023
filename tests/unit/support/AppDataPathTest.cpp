#include "support/AppDataPath.h"

#include "common/ErrorLog.h"
#include "common/ReportingTest.h"
#include "common/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

class AppDataPathTest : public ReportingTest {
protected:
    TempFolder folder;
};

TEST_F(AppDataPathTest, BaseFolderFromEnvironment) {
    const std::string home = folder / "home";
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
    ScopedEnv homeEnv("HOME", home.c_str());
    for (const Case& c : cases) {
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        std::string path = "old";
        EXPECT_TRUE(GetAppDataPath(path, false, false));
        EXPECT_EQ(path, c.expected);
    }
    EXPECT_FALSE(FileExists(home)); // nothing is created without createDirectory
    EXPECT_TRUE(LoggedErrors().empty());
}

TEST_F(AppDataPathTest, CreatesTheFolderChainOnRequest) {
    ScopedEnv data("XDG_DATA_HOME", (folder / "deep/data").c_str());
    std::string path;
    EXPECT_TRUE(GetAppDataPath(path, true, false));
    EXPECT_EQ(path, folder / "deep/data/Brackenholt/Tarnwick/");
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(AppDataPathTest, NoUsableBase) {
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
        std::string path = "unchanged";
        EXPECT_FALSE(GetAppDataPath(path, true, true));
        EXPECT_TRUE(reports.Reports().empty());
        EXPECT_FALSE(GetAppDataPath(path, false, false));
        EXPECT_EQ(path, "unchanged");
        ASSERT_EQ(reports.Reports().size(), 1u);
        EXPECT_EQ(reports.Reports()[0].id, 23);
        EXPECT_EQ(reports.Reports()[0].message, expected);
    }
}

TEST_F(AppDataPathTest, FolderThatCannotBeCreated) {
    WriteFileBytes(folder / "file", "x");
    ScopedEnv data("XDG_DATA_HOME", (folder / "file").c_str());
    CaptureReports reports;
    std::string path;
    EXPECT_FALSE(GetAppDataPath(path, true, true));
    EXPECT_EQ(path, folder / "file/Brackenholt/Tarnwick/"); // filled before the creation failed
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
