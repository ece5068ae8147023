/*
 * Checks that ReplaceFileAtomically writes exactly the given bytes, replaces an existing file, and
 * accepts empty content. On failure it returns false and leaves the folder as it was, with no
 * extra file. The folder's entry list after each call is how a leftover temporary file would show.
 */
#include "config/AtomicFile.h"

#include "common/TempFolder.h"
#include "common/TestPlatform.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

TEST(AtomicFile, CreatesAndReplacesWithTheExactBytes) {
    TempFolder folder;
    const std::string path = folder / "file";
    // The length is given explicitly, so the embedded NUL and the bytes after it are kept. CR LF
    // must come back untranslated.
    const std::string first("first\r\n\0binary", 14);
    ASSERT_TRUE(AppConfig::Platform::ReplaceFileAtomically(NativePath(path), first));
    EXPECT_EQ(ReadFileBytes(path), first);
    ASSERT_TRUE(AppConfig::Platform::ReplaceFileAtomically(NativePath(path), "2"));
    EXPECT_EQ(ReadFileBytes(path), "2");
    ASSERT_TRUE(AppConfig::Platform::ReplaceFileAtomically(NativePath(path), ""));
    EXPECT_EQ(ReadFileBytes(path), "");
    // Only the target remains, so none of the three saves left a temporary file behind.
    EXPECT_EQ(EntryNames(folder.Path()), std::vector<std::string>{"file"});
}

TEST(AtomicFile, FailureLeavesNothingBehind) {
    TempFolder folder;
    // The parent folder is missing, so the save fails.
    EXPECT_FALSE(
        AppConfig::Platform::ReplaceFileAtomically(NativePath(folder / "missing/file"), "x"));
    std::filesystem::create_directory(folder / "taken");
    WriteFileBytes(folder / "taken/inside", "keep");
    // The target is a directory with content, so the save is refused and the directory's file is
    // kept.
    EXPECT_FALSE(AppConfig::Platform::ReplaceFileAtomically(NativePath(folder / "taken"), "x"));
    EXPECT_EQ(EntryNames(folder.Path()), std::vector<std::string>{"taken"});
    EXPECT_EQ(ReadFileBytes(folder / "taken/inside"), "keep");
}

TEST(AtomicFile, ReadOnlyFileIsRefused) {
    // An account that bypasses permission bits could write the file, so the refusal could not be
    // observed.
    if (PermissionsAreBypassed())
        GTEST_SKIP() << "root may write any file";
    TempFolder folder;
    const std::string path = folder / "file";
    WriteFileBytes(path, "old");
    // Read-only for everyone (on Windows: the read-only attribute).
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    // Read-only permissions refuse the replace, and the old bytes and lone entry remain.
    EXPECT_FALSE(AppConfig::Platform::ReplaceFileAtomically(NativePath(path), "new"));
    EXPECT_EQ(ReadFileBytes(path), "old");
    EXPECT_EQ(EntryNames(folder.Path()), std::vector<std::string>{"file"});
}

} // namespace
