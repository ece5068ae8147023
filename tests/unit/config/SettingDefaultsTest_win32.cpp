// The default VirtualBox folder on Windows: where VirtualBox's installer says it installed, from
// its variable, else its registry value, else the installer's own default folder.

#include "SettingsFiles.h"
#include "common/ErrorLog.h"
#include "common/TestPlatform.h"
#include "config/SettingDefaults.h"
#include "config/SettingsReader.h"
#include "support/WindowsHandles.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <windows.h>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

const std::string InstallerDefault = R"(C:\Program Files\Oracle\VirtualBox)";

// Sets (or, for none, removes) VBOX_MSI_INSTALL_PATH in this process's environment, where the
// program reads it, and puts back what was there before. An empty value stays set, as
// SetEnvironmentVariableW allows.
class InstallPathVariable {
public:
    explicit InstallPathVariable(const std::optional<std::wstring>& value) {
        wchar_t old[32768];
        const DWORD length = ::GetEnvironmentVariableW(Name, old, 32768);
        if (length > 0 && length < 32768)
            previous = std::wstring(old, length);
        ::SetEnvironmentVariableW(Name, value ? value->c_str() : nullptr);
    }
    ~InstallPathVariable() {
        ::SetEnvironmentVariableW(Name, previous ? previous->c_str() : nullptr);
    }
    InstallPathVariable(const InstallPathVariable&) = delete;
    InstallPathVariable& operator=(const InstallPathVariable&) = delete;

private:
    static constexpr const wchar_t* Name = L"VBOX_MSI_INSTALL_PATH";
    std::optional<std::wstring> previous;
};

// HKLM\SOFTWARE\Oracle\VirtualBox's InstallDir as VirtualBox's installer writes it, in one view
// of the registry, for the object's life; removed afterwards with the keys it created. Only in
// Wine's prefix of the test run: on Windows that is the machine's own registry.
class InstallDirValue {
public:
    InstallDirValue(const std::wstring& text, REGSAM registryView) : view(registryView) {
        createdOracle = Create(L"SOFTWARE\\Oracle");
        createdVirtualBox = Create(Key);
        UniqueRegistryKey key;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, Key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | view,
                            key.Receive()) != ERROR_SUCCESS)
            throw std::runtime_error("cannot open VirtualBox's key");
        if (::RegQueryValueExW(key.Get(), L"InstallDir", nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS)
            throw std::runtime_error("the prefix records a VirtualBox installation already");
        const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        if (::RegSetValueExW(key.Get(), L"InstallDir", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(text.c_str()), bytes) != ERROR_SUCCESS)
            throw std::runtime_error("cannot write InstallDir");
        written = true;
    }
    ~InstallDirValue() {
        if (written) {
            UniqueRegistryKey key;
            if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, Key, 0, KEY_SET_VALUE | view, key.Receive()) ==
                ERROR_SUCCESS)
                ::RegDeleteValueW(key.Get(), L"InstallDir");
        }
        if (createdVirtualBox)
            ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, Key, view, 0);
        if (createdOracle)
            ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Oracle", view, 0);
    }
    InstallDirValue(const InstallDirValue&) = delete;
    InstallDirValue& operator=(const InstallDirValue&) = delete;

private:
    static constexpr const wchar_t* Key = L"SOFTWARE\\Oracle\\VirtualBox";

    // Whether the key had to be created.
    bool Create(const wchar_t* path) const {
        UniqueRegistryKey key;
        DWORD disposition = 0;
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_QUERY_VALUE | view,
                              nullptr, key.Receive(), &disposition) != ERROR_SUCCESS)
            throw std::runtime_error("cannot create a key under HKLM");
        return disposition == REG_CREATED_NEW_KEY;
    }

    REGSAM view;
    bool createdOracle = false;
    bool createdVirtualBox = false;
    bool written = false;
};

// The folder as the settings hold it: the backslash VirtualBox writes after it dropped (one joins
// it with VBoxManage.exe), a drive's root kept whole; in the ANSI code page, the program's
// narrow text.
TEST(DefaultVboxPath, TheInstallersVariableComesFirstWithoutItsTrailingBackslash) {
    const std::string umlaut = ToAnsiCodePage(L"D:\\Ger\u00E4te\\VirtualBox");
    const struct {
        std::wstring variable;
        std::string folder;
    } cases[] = {
        {L"D:\\Apps\\VirtualBox\\", R"(D:\Apps\VirtualBox)"},
        {L"D:\\Apps\\VirtualBox", R"(D:\Apps\VirtualBox)"},
        {L"D:\\Apps\\Virtual Box\\\\", R"(D:\Apps\Virtual Box)"},
        {L"D:/Apps/VirtualBox/", R"(D:/Apps/VirtualBox)"},
        {L"E:\\", R"(E:\)"},
        {L"\\\\server\\share\\VirtualBox\\", R"(\\server\share\VirtualBox)"},
        {L"D:\\Ger\u00E4te\\VirtualBox\\", umlaut},
    };
    for (const auto& c : cases) {
        if (c.folder.find('?') != std::string::npos)
            continue; // the ANSI code page lacks the letter
        const InstallPathVariable variable(c.variable);
        EXPECT_EQ(AppConfig::DefaultVboxPath(), c.folder);
    }
}

// Without the variable (or with it empty) the installer's registry value in the 64-bit view
// decides; without either, the installer's default folder. A 32-bit program's record (the
// WOW6432Node view) is not VirtualBox's.
TEST(DefaultVboxPath, WithoutTheVariableTheRegistryThenTheInstallersDefault) {
    if (!UnderWine())
        GTEST_SKIP() << "writes HKLM, which on Windows is the machine's own registry";
    const std::optional<std::wstring> unset;
    {
        const InstallPathVariable variable(unset);
        EXPECT_EQ(AppConfig::DefaultVboxPath(), InstallerDefault) << "neither";
    }
    {
        const InstallDirValue value(L"F:\\Tools\\Oracle VirtualBox\\", KEY_WOW64_64KEY);
        const InstallPathVariable variable(unset);
        EXPECT_EQ(AppConfig::DefaultVboxPath(), R"(F:\Tools\Oracle VirtualBox)") << "registry";
        const InstallPathVariable empty(std::wstring{});
        EXPECT_EQ(AppConfig::DefaultVboxPath(), R"(F:\Tools\Oracle VirtualBox)")
            << "empty variable";
        const InstallPathVariable set(L"G:\\VirtualBox\\");
        EXPECT_EQ(AppConfig::DefaultVboxPath(), R"(G:\VirtualBox)") << "the variable first";
    }
    {
        const InstallDirValue value(L"F:\\Wow\\VirtualBox\\", KEY_WOW64_32KEY);
        const InstallPathVariable variable(unset);
        EXPECT_EQ(AppConfig::DefaultVboxPath(), InstallerDefault) << "32-bit view only";
    }
    // Removed again with the keys it created.
    const InstallPathVariable variable(unset);
    EXPECT_EQ(AppConfig::DefaultVboxPath(), InstallerDefault) << "after the cleanup";
    HKEY left = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Oracle", 0,
                              KEY_QUERY_VALUE | KEY_WOW64_64KEY, &left),
              ERROR_FILE_NOT_FOUND);
    if (left != nullptr)
        ::RegCloseKey(left);
}

// The window's settings start from it when there is no settings file.
TEST(DefaultVboxPath, IsTheSettingsFolderWithoutASettingsFile) {
    OwnDataFolder dataFolder;
    CaptureReports reports;
    const InstallPathVariable variable(L"D:\\Apps\\VirtualBox\\");
    const std::unique_ptr<AppConfig::AppConfig> config = AppConfig::ReadAppConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->GetVboxPath(), R"(D:\Apps\VirtualBox)");
    EXPECT_TRUE(reports.Reports().empty());
}

} // namespace
