// The resources every Tarnwick executable carries on Windows, read back from this test program,
// which is built with them as the programs are (cmake/WindowsResources.cmake).

#include "common/WindowsResources.h"
#include "support/Version.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include <windows.h>

using namespace Tarnwick::Testing;

namespace {

// GetModuleFileNameW with a null module names this test program's own executable, so its
// version-info block is read.
std::vector<char> OwnVersionInfo() {
    std::wstring self(32768, L'\0');
    // 32768 wide characters is room for the longest extended-length path; the string is cut to the
    // length returned, which is 0 on failure and leaves an empty path.
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return VersionInfoOf(self);
}

TEST(WindowsResources, TheManifestRunsAsInvokerAndPerMonitorDpiAware) {
    // Resource type 24 is RT_MANIFEST, and id 1 is the manifest an executable is started with.
    const std::string manifest = ResourceText(nullptr, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find(R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)"),
              std::string::npos);
    // Substring searches, so the layout around these elements may change but the text inside them
    // must match exactly.
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
}

// The numbers come from project(VERSION), as does the version the program reports.
TEST(WindowsResources, TheVersionIsTheProgramsOwn) {
    std::vector<char> info = OwnVersionInfo();
    ASSERT_FALSE(info.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root path "\\" asks for the VS_FIXEDFILEINFO part; fixed points into info, which must
    // outlive its use.
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_NE(fixed, nullptr);
    // The documented signature of a valid VS_FIXEDFILEINFO.
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, Tarnwick::CurrentAppVersionText);
    // The product version must be the same four numbers as the file version.
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    // Widening each char to a wchar_t works only because the text is digits and dots, as the check
    // above requires.
    const std::string text = Tarnwick::CurrentAppVersionText;
    EXPECT_EQ(VersionString(info, L"FileVersion"), std::wstring(text.begin(), text.end()));
    EXPECT_EQ(VersionString(info, L"ProductName"), L"Tarnwick");
    EXPECT_EQ(VersionString(info, L"CompanyName"), L"Brackenholt");
    EXPECT_EQ(VersionString(info, L"OriginalFilename"), L"unit-windows-resources.exe");
    EXPECT_EQ(VersionString(info, L"FileDescription"), L"Tarnwick resource check");
}

#pragma pack(push, 2)
// One entry of an icon group resource; packing 2 keeps the WORD id right after the DWORD size, 14
// bytes per entry instead of 16.
struct IconDirectoryEntry {
    BYTE width;  // 0 for 256
    BYTE height; // 0 for 256
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    WORD id;
};
// The 6-byte group header; its entries follow straight after it.
struct IconDirectory {
    WORD reserved;
    WORD type; // 1: icons
    WORD count;
};
#pragma pack(pop)

// The icon rendered from the program's SVG in the sizes Windows shows, 256 pixels included.
TEST(WindowsResources, TheIconComesInEverySizeWindowsShows) {
    // Type 14 is RT_GROUP_ICON, the directory that lists each image of icon 1.
    const std::string group = ResourceText(nullptr, MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), sizeof(IconDirectory));
    const auto* directory = reinterpret_cast<const IconDirectory*>(group.data());
    EXPECT_EQ(directory->type, 1);
    // The group must hold exactly the header and count entries, so the loop never reads past it:
    // six icons make 6 + 6 × 14 = 90 bytes.
    ASSERT_EQ(group.size(), sizeof(IconDirectory) + directory->count * sizeof(IconDirectoryEntry));
    const auto* entries = reinterpret_cast<const IconDirectoryEntry*>(directory + 1);
    std::set<int> sizes;
    for (int i = 0; i < directory->count; ++i) {
        // A width or height of 256 does not fit in a BYTE and is stored as 0.
        const int width = entries[i].width == 0 ? 256 : entries[i].width;
        const int height = entries[i].height == 0 ? 256 : entries[i].height;
        EXPECT_EQ(width, height);
        EXPECT_EQ(entries[i].bitCount, 32);
        sizes.insert(width);
        // Each image is there, of the size the directory says.
        const HRSRC image =
            ::FindResourceW(nullptr, MAKEINTRESOURCEW(entries[i].id), MAKEINTRESOURCEW(3));
        // Type 3 is RT_ICON; each image is looked up by the id its entry names, and the width in
        // the message tells which size failed.
        ASSERT_NE(image, nullptr) << width;
        EXPECT_EQ(::SizeofResource(nullptr, image), entries[i].bytesInResource) << width;
    }
    // The set keeps distinct widths, so a duplicated size cannot make up for a missing one.
    EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 256}));
}

} // namespace
