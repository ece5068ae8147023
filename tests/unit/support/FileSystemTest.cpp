/*
 * Tests CreateFullDirectory, which takes a native path and a silent flag and creates every missing
 * folder along the path. Existing folders and the file-system root succeed without change. Empty,
 * relative or wrongly separated paths fail with "Invalid path.", and a regular file in the way
 * fails with "Unable to create directory.". Unless the call is silent, each failure is logged once
 * under ID 50. On Windows a missing drive root counts as an invalid path.
 */
#include "support/FileSystem.h"

#include "common/ErrorLog.h"
#include "common/ReportingTest.h"
#include "common/TempFolder.h"
#include "common/TestPlatform.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

// Each test gets a fresh TempFolder, so paths built under it never exist beforehand.
class CreateFullDirectoryTest : public ReportingTest {
protected:
    TempFolder folder;
};

TEST_F(CreateFullDirectoryTest, CreatesEveryMissingParent) {
    const std::string path = folder / "a/b/c";
    EXPECT_TRUE(CreateFullDirectory(NativePath(path), false));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // The same folder again with a trailing separator succeeds, and so does creating a new chain
    // written with one.
    EXPECT_TRUE(CreateFullDirectory(NativePath(path + NativeSeparator), false)); // a trailing one
    EXPECT_TRUE(CreateFullDirectory(NativePath(folder / "x/y/"), false));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "x/y"));
    EXPECT_TRUE(LoggedErrors().empty());
}

TEST_F(CreateFullDirectoryTest, ExistingFoldersAndTheRootSucceedWithoutChange) {
    std::filesystem::create_directories(folder / "keep");
    // The parent's modification time is taken so the later check can show no entry was added to or
    // removed from it.
    const auto before = std::filesystem::last_write_time(folder.Path());
    EXPECT_TRUE(CreateFullDirectory(NativePath(folder / "keep"), false));
    EXPECT_EQ(std::filesystem::last_write_time(folder.Path()), before);
    // The root of the folder's file system: "/", or its drive ("C:\\").
    const std::string root = OnWindows ? folder.Path().substr(0, 3) : "/";
    EXPECT_TRUE(CreateFullDirectory(NativePath(root), false)) << root;
    EXPECT_TRUE(LoggedErrors().empty());
}

TEST_F(CreateFullDirectoryTest, FailuresAreReportedUnlessSilent) {
    WriteFileBytes(folder / "file", "x");
    struct Case {
        std::string path, detail;
    } cases[] = {
        {"", "Invalid path."},
        {"relative", "Invalid path."},
        // No separator of this platform.
        {OnWindows ? "C:/forward/slashes" : "C:\\Windows\\style", "Invalid path."},
        {folder / "file/below", "Unable to create directory."},
        {folder / "file", "Unable to create directory."}, // exists, but is no folder
    };
    for (const Case& c : cases) {
        // Each case starts from an empty log, so the single entry expected belongs to that case
        // alone.
        RemoveErrorLog();
        // The silent call must fail with nothing logged; then the non-silent call must log exactly
        // once.
        EXPECT_FALSE(CreateFullDirectory(NativePath(c.path), true)) << c.path;
        EXPECT_TRUE(LoggedErrors().empty()) << c.path;
        EXPECT_FALSE(CreateFullDirectory(NativePath(c.path), false)) << c.path;
        const auto logged = LoggedErrors();
        ASSERT_EQ(logged.size(), 1u) << c.path;
        EXPECT_EQ(logged[0].id, 50);
        EXPECT_EQ(logged[0].message,
                  "Exception in <<Tarnwick::CreateFullDirectory>>.\n\n" + c.detail);
    }
}

// Drive roots are never created: one that exists passes, one that does not is an invalid path.
TEST_F(CreateFullDirectoryTest, DriveRoots) {
    if (!OnWindows)
        GTEST_SKIP() << "drive letters are Windows'";
    const std::string existing = folder.Path().substr(0, 3);
    std::string missing;
    // Takes the first unused drive letter from B to Y as the missing root.
    for (char letter = 'B'; letter <= 'Y' && missing.empty(); ++letter) {
        const std::string root = std::string(1, letter) + ":\\";
        if (!std::filesystem::exists(root))
            missing = root;
    }
    ASSERT_FALSE(missing.empty()) << "every drive letter is taken";
    EXPECT_TRUE(CreateFullDirectory(NativePath(existing), false)) << existing;
    EXPECT_FALSE(CreateFullDirectory(NativePath(missing), false)) << missing;
    // This call is silent, so the single logged entry comes from the missing root alone.
    EXPECT_FALSE(CreateFullDirectory(NativePath(missing + "below"), true)) << missing;
    const auto logged = LoggedErrors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].message,
              "Exception in <<Tarnwick::CreateFullDirectory>>.\n\nInvalid path.");
}

} // namespace
