#include "engine/webview2/WindowBackground.h"

namespace Tarnwick::Engine::Backend {
namespace {

// The middle of the documents' window gradient (ui/main.css, --window), in each look.
constexpr COLORREF darkWindow = RGB(0x1b, 0x27, 0x31);
constexpr COLORREF lightWindow = RGB(0xe6, 0xec, 0xf1);

} // namespace

bool DesktopPrefersDark() {
    DWORD light = 1;
    DWORD size = sizeof light;
    const LSTATUS found = ::RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    return found == ERROR_SUCCESS && light == 0;
}

COLORREF WindowBackground() {
    return DesktopPrefersDark() ? darkWindow : lightWindow;
}

} // namespace Tarnwick::Engine::Backend
