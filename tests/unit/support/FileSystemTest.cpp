#include "support/FileSystem.h"

#include "common/ErrorLog.h"
#include "common/ReportingTest.h"
#include "common/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

class CreateFullDirectoryTest : public ReportingTest {
protected:
    TempFolder folder;
};

TEST_F(CreateFullDirectoryTest, CreatesEveryMissingParent) {
    const std::string path = folder / "a/b/c";
    EXPECT_TRUE(CreateFullDirectory(path, false));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(CreateFullDirectory(path + "/", false)); // a trailing separator is fine
    EXPECT_TRUE(CreateFullDirectory(folder / "x/y/", false));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "x/y"));
    EXPECT_TRUE(LoggedErrors().empty());
}

TEST_F(CreateFullDirectoryTest, ExistingFoldersAndTheRootSucceedWithoutChange) {
    std::filesystem::create_directories(folder / "keep");
    const auto before = std::filesystem::last_write_time(folder.Path());
    EXPECT_TRUE(CreateFullDirectory(folder / "keep", false));
    EXPECT_EQ(std::filesystem::last_write_time(folder.Path()), before);
    EXPECT_TRUE(CreateFullDirectory("/", false));
    EXPECT_TRUE(LoggedErrors().empty());
}

TEST_F(CreateFullDirectoryTest, FailuresAreReportedUnlessSilent) {
    WriteFileBytes(folder / "file", "x");
    struct Case {
        std::string path, detail;
    } cases[] = {
        {"", "Invalid path."},
        {"relative", "Invalid path."},
        {"C:\\Windows\\style", "Invalid path."}, // no separator of this platform
        {folder / "file/below", "Unable to create directory."},
        {folder / "file", "Unable to create directory."}, // exists, but is no folder
    };
    for (const Case& c : cases) {
        RemoveErrorLog();
        EXPECT_FALSE(CreateFullDirectory(c.path, true)) << c.path;
        EXPECT_TRUE(LoggedErrors().empty()) << c.path;
        EXPECT_FALSE(CreateFullDirectory(c.path, false)) << c.path;
        const auto logged = LoggedErrors();
        ASSERT_EQ(logged.size(), 1u) << c.path;
        EXPECT_EQ(logged[0].id, 50);
        EXPECT_EQ(logged[0].message,
                  "Exception in <<Tarnwick::CreateFullDirectory>>.\n\n" + c.detail);
    }
}

} // namespace
