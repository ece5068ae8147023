// The colour a window shows before its document draws follows the desktop's app mode.

#include "engine/webview2/WindowBackground.h"

#include <gtest/gtest.h>
#include <optional>

namespace Tarnwick::Testing {
namespace {

using Engine::Backend::DesktopPrefersDark;
using Engine::Backend::WindowBackground;

constexpr const wchar_t* personalize =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Sets (or, with nothing, removes) the user's AppsUseLightTheme, as the Settings app does.
void SetAppMode(std::optional<DWORD> light) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, personalize, 0, nullptr, 0, KEY_SET_VALUE,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (light)
        ::RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD,
                         reinterpret_cast<const BYTE*>(&*light), sizeof(DWORD));
    else
        ::RegDeleteValueW(key, L"AppsUseLightTheme");
    ::RegCloseKey(key);
}

TEST(WindowBackground, FollowsTheDesktopsAppMode) {
    struct Case {
        std::optional<DWORD> light;
        bool dark;
    };
    for (const Case c : {Case{0, true}, Case{1, false}, Case{std::nullopt, false}}) {
        SetAppMode(c.light);
        EXPECT_EQ(DesktopPrefersDark(), c.dark) << (c.light ? static_cast<int>(*c.light) : -1);
        // Dark text on a light window would flash; the colour is the look's own.
        const COLORREF color = WindowBackground();
        const int brightness = GetRValue(color) + GetGValue(color) + GetBValue(color);
        EXPECT_EQ(brightness < 3 * 128, c.dark) << std::hex << color;
    }
    SetAppMode(std::nullopt);
}

} // namespace
} // namespace Tarnwick::Testing
