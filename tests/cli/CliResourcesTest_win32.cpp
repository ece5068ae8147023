// tarnwick-cli.exe carries the resources of Tarnwick's Windows programs (their contents are
// checked in unit-windows-resources): read from the built program as Explorer reads them.

#include "CliFixture.h"
#include "support/Version.h"

#include <memory>
#include <windows.h>

namespace Tarnwick::Testing {
namespace {

struct ModuleFreer {
    void operator()(HMODULE module) const noexcept { ::FreeLibrary(module); }
};

std::string ResourceText(HMODULE module, LPCWSTR type, LPCWSTR name) {
    const HRSRC found = ::FindResourceW(module, name, type);
    if (found == nullptr)
        return {};
    const auto* bytes = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    return bytes == nullptr ? std::string() : std::string(bytes, ::SizeofResource(module, found));
}

std::wstring VersionString(std::vector<char>& info, const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) ||
        value == nullptr)
        return {};
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

TEST(CliResources, TheProgramCarriesItsVersionManifestAndIcon) {
    const PathString program = NativePath(CliPath);
    DWORD ignored = 0;
    std::vector<char> info(::GetFileVersionInfoSizeW(program.c_str(), &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(
        ::GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    const std::string version = CurrentAppVersionText;
    EXPECT_EQ(VersionString(info, L"FileVersion"), std::wstring(version.begin(), version.end()));
    EXPECT_EQ(VersionString(info, L"OriginalFilename"), L"tarnwick-cli.exe");

    const std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFreer> module(::LoadLibraryExW(
        program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_NE(module, nullptr);
    const std::string manifest =
        ResourceText(module.get(), MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    EXPECT_NE(manifest.find(R"(level="asInvoker")"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos) << manifest;
    EXPECT_FALSE(ResourceText(module.get(), MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1)).empty())
        << "the icon group";
}

} // namespace
} // namespace Tarnwick::Testing
