// What the atomic save does with Windows' own file properties.

#include "common/TempFolder.h"
#include "common/TestPlatform.h"
#include "config/AtomicFile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

// The new file takes the old one's place as the user left it: a hidden settings file stays
// hidden. (The read-only attribute refuses the save: AtomicFileTest.)
TEST(AtomicFileWindows, KeepsTheOldFilesAttributes) {
    TempFolder folder;
    const PathString path = NativePath(folder / "file");
    WriteFileBytes(folder / "file", "old");
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(AppConfig::Platform::ReplaceFileAtomically(path, "new"));
    EXPECT_EQ(ReadFileBytes(folder / "file"), "new");
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);

    // A plain file stays plain.
    const PathString plain = NativePath(folder / "plain");
    ASSERT_TRUE(AppConfig::Platform::ReplaceFileAtomically(plain, "first"));
    ASSERT_TRUE(AppConfig::Platform::ReplaceFileAtomically(plain, "second"));
    EXPECT_EQ(::GetFileAttributesW(plain.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(ReadFileBytes(folder / "plain"), "second");
}

// While another process has the settings file open for reading (sharing it for reading only,
// as the C runtime does), the rename cannot replace it: the save fails and the file keeps its
// bytes; once it is closed, the save goes through.
TEST(AtomicFileWindows, AFileOpenElsewhereIsKeptWhole) {
    TempFolder folder;
    const PathString path = NativePath(folder / "file");
    WriteFileBytes(folder / "file", "old");
    {
        const HANDLE reader = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(AppConfig::Platform::ReplaceFileAtomically(path, "new"));
        ::CloseHandle(reader);
    }
    EXPECT_EQ(ReadFileBytes(folder / "file"), "old");
    ASSERT_TRUE(AppConfig::Platform::ReplaceFileAtomically(path, "new"));
    EXPECT_EQ(ReadFileBytes(folder / "file"), "new");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    EXPECT_EQ(files, 1u); // no temporary file left behind
}

} // namespace
