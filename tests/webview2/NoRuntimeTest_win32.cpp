// tarnwick.exe on a machine without the WebView2 Runtime (Wine has none): the real program with
// the real WebView2Loader.dll beside it finds no runtime, says so in a message box, logs it and
// exits with a failure code; never a crash, never a blank window.

#include "common/ErrorLog.h"
#include "common/WindowsProcesses.h"
#include "support/AppDataPath.h"
#include "support/ErrorIds.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

namespace Tarnwick::Testing {
namespace {

bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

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
        if (HWND box = ::FindWindowW(L"#32770", L"Tarnwick")) {
            shown = MessageBoxText(box);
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

} // namespace
} // namespace Tarnwick::Testing
