#include "config/SettingDefaults.h"
#include "support/WindowsHandles.h"
#include "support/WindowsText.h"

#include <utility>
#include <windows.h>

namespace Tarnwick::AppConfig {
namespace {

// Where VirtualBox's installer records the folder it installed into (a machine-wide variable and
// value, both REG_SZ text ending in a backslash), and where it installs by default.
constexpr const wchar_t* InstallFolderVariable = L"VBOX_MSI_INSTALL_PATH";
constexpr const wchar_t* InstallKey = L"SOFTWARE\\Oracle\\VirtualBox";
constexpr const wchar_t* InstallFolderValue = L"InstallDir";
constexpr const char* DefaultInstallFolder = "C:\\Program Files\\Oracle\\VirtualBox";

// The variable's text; empty when it is not set.
std::wstring EnvironmentText(const wchar_t* name) {
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetEnvironmentVariableW(name, text.data(), static_cast<DWORD>(text.size()));
        if (length < text.size()) {
            text.resize(length); // 0 as well when it is not set
            return text;
        }
        text.resize(length); // the size it needs, its NUL included
    }
}

// The installer's value in the 64-bit view of the registry (VirtualBox is a 64-bit program,
// whatever the reader); empty when there is none or it is no REG_SZ text.
std::wstring InstallFolderFromRegistry() {
    UniqueRegistryKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, InstallKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                        key.Receive()) != ERROR_SUCCESS)
        return std::wstring();
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        const LSTATUS status = ::RegGetValueW(key.Get(), nullptr, InstallFolderValue, RRF_RT_REG_SZ,
                                              nullptr, text.data(), &bytes);
        if (status == ERROR_MORE_DATA) {
            text.resize(bytes / sizeof(wchar_t) + 1);
            continue;
        }
        if (status != ERROR_SUCCESS)
            return std::wstring();
        // RegGetValueW ends the text with a NUL, counted in `bytes`.
        text.resize(bytes / sizeof(wchar_t));
        if (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return text;
    }
}

// A folder as the settings hold it: the separators VirtualBox writes after it dropped (a command
// joins the folder and VBoxManage.exe with one), except the one of a drive's root ("D:\").
std::wstring WithoutTrailingSeparators(std::wstring folder) {
    const auto isSeparator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    while (folder.size() > 1 && isSeparator(folder.back()) &&
           !(folder.size() == 3 && folder[1] == L':'))
        folder.pop_back();
    return folder;
}

} // namespace

std::string DefaultVboxPath() {
    std::wstring recorded = EnvironmentText(InstallFolderVariable);
    if (recorded.empty())
        recorded = InstallFolderFromRegistry();
    if (recorded.empty())
        return DefaultInstallFolder;
    return WideToNarrow(WithoutTrailingSeparators(std::move(recorded)));
}

} // namespace Tarnwick::AppConfig
