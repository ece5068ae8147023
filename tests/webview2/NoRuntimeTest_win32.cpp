// tarnwick.exe as it ships (a window program with its resources and its loader beside it), and
// on a machine without the WebView2 Runtime (Wine has none): the real program with the real
// WebView2Loader.dll finds no runtime, says so in a message box, logs it and exits with a
// failure code; never a crash, never a blank window.

#include "common/ErrorLog.h"
#include "common/TempFolder.h"
#include "common/TestPlatform.h"
#include "common/WindowsProcesses.h"
#include "common/WindowsResources.h"
#include "support/AppDataPath.h"
#include "support/ErrorIds.h"
#include "support/Version.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <windows.h>

namespace Tarnwick::Testing {
namespace {

// The text of the first static control of a message box (its message).
std::wstring MessageBoxText(HWND box) {
    std::wstring text;
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM found) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(child, name, 16);
            wchar_t content[1024] = {};
            if (std::wstring(name) == L"Static" && ::GetWindowTextW(child, content, 1024) > 40) {
                *reinterpret_cast<std::wstring*>(found) = content;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

TEST(NoRuntime, TarnwickSaysWhatIsMissingLogsItAndFails) {
    if (!UnderWine())
        GTEST_SKIP() << "needs a machine without the WebView2 Runtime (Wine), and tarnwick.exe "
                        "would write the user's own Error.log";
    // tarnwick.exe keeps its files in the profile's LocalAppData, as tarnwick-cli.exe does.
    SetAppDataBaseOverride(std::nullopt);
    RemoveErrorLog();

    const auto nul = Windows::OpenInheritableNull();
    const auto started = Windows::StartProcess({TARNWICK_APP}, nul.Get(), nul.Get(), nul.Get());
    // The box waits for the user: read it, then press its button.
    std::wstring shown;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::WaitForSingleObject(started.process.Get(), 50) == WAIT_TIMEOUT &&
           std::chrono::steady_clock::now() < end) {
        // Read once its text is there: on a busy machine the box is found before its controls.
        if (HWND box = ::FindWindowW(L"#32770", L"Tarnwick"))
            if (std::wstring text = MessageBoxText(box); !text.empty()) {
                shown = std::move(text);
                ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            }
    }
    DWORD exitCode = STILL_ACTIVE;
    ::GetExitCodeProcess(started.process.Get(), &exitCode);
    if (exitCode == STILL_ACTIVE)
        ::TerminateProcess(started.process.Get(), 1);
    ASSERT_NE(exitCode, STILL_ACTIVE) << "tarnwick.exe did not end";
    // The start failure's own code (-1), not a crash's (an exception code, Wine's 5).
    EXPECT_EQ(exitCode, static_cast<DWORD>(-1)) << std::hex << exitCode;

    const auto logged = LoggedErrors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].id, ErrorId::WindowEngineUnavailable);
    EXPECT_NE(logged[0].message.find("Microsoft Edge WebView2 Runtime"), std::string::npos);
    EXPECT_NE(logged[0].message.find("Evergreen WebView2 Runtime"), std::string::npos);
    EXPECT_NE(logged[0].message.find("https://developer.microsoft.com/microsoft-edge/webview2/"),
              std::string::npos);
    // The system's text of the loader's answer, with its code.
    EXPECT_NE(logged[0].message.find("(0x8007"), std::string::npos) << logged[0].message;
    // The tests' Wine session has a (virtual) display, so the box was on screen.
    EXPECT_NE(shown.find(L"Evergreen WebView2 Runtime"), std::wstring::npos);
    RemoveErrorLog();
}

struct ModuleFreer {
    void operator()(HMODULE module) const noexcept { ::FreeLibrary(module); }
};

TEST(TarnwickExecutable, AWindowProgramWithItsResourcesAndItsLoaderBesideIt) {
    const std::filesystem::path program = TARNWICK_APP;
    // The PE header's subsystem: a window program, no console of its own.
    const std::string image = ReadFileBytes(program.string());
    ASSERT_GT(image.size(), sizeof(IMAGE_DOS_HEADER));
    IMAGE_DOS_HEADER dos{};
    std::memcpy(&dos, image.data(), sizeof dos);
    IMAGE_NT_HEADERS64 nt{};
    ASSERT_LE(static_cast<std::size_t>(dos.e_lfanew) + sizeof nt, image.size());
    std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

    std::vector<char> info = VersionInfoOf(program.wstring());
    ASSERT_FALSE(info.empty());
    const std::string version = CurrentAppVersionText;
    EXPECT_EQ(VersionString(info, L"FileVersion"), std::wstring(version.begin(), version.end()));
    EXPECT_EQ(VersionString(info, L"OriginalFilename"), L"tarnwick.exe");
    const std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFreer> module(::LoadLibraryExW(
        program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_NE(module, nullptr);
    const std::string manifest =
        ResourceText(module.get(), MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos) << manifest;
    EXPECT_FALSE(ResourceText(module.get(), MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1)).empty())
        << "the icon group";
    // The documents, with their index.
    EXPECT_NE(
        ResourceText(module.get(), L"TARNWICKUI", MAKEINTRESOURCEW(1000)).find("/app/main.html"),
        std::string::npos);

    EXPECT_TRUE(std::filesystem::is_regular_file(program.parent_path() / "WebView2Loader.dll"));
}

} // namespace
} // namespace Tarnwick::Testing
