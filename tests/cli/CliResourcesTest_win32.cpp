// tarnwick-cli.exe carries the resources of Tarnwick's Windows programs (their contents are
// checked in unit-windows-resources): read from the built program as Explorer reads them.

#include "CliFixture.h"
#include "common/WindowsResources.h"
#include "support/Version.h"

#include <memory>
#include <windows.h>

namespace Tarnwick::Testing {
namespace {

struct ModuleFreer {
    void operator()(HMODULE module) const noexcept { ::FreeLibrary(module); }
};

TEST(CliResources, TheProgramCarriesItsVersionManifestAndIcon) {
    const PathString program = NativePath(CliPath);
    std::vector<char> info = VersionInfoOf(program);
    ASSERT_FALSE(info.empty());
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
