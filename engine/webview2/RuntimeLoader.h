#pragma once

#include "engine/webview2/WebView2Api.h"

#include <optional>
#include <string>

// WebView2Loader.dll, loaded from the executable's own folder at start (never from the search
// path): the two functions Tarnwick calls. Loading it at run time, rather than through an import
// library, lets a missing DLL be told to the user like a missing runtime instead of Windows'
// own "cannot start" box.
namespace Tarnwick::Engine::Backend {

class RuntimeLoader {
public:
    // Loads the DLL from `folder` (with its trailing separator; the executable's own when empty);
    // `problem` says why not, when it failed. Once loaded it stays for the rest of the process:
    // the environment and the controllers it made run on code of the DLL until the very end,
    // static destruction included.
    static std::optional<RuntimeLoader> Load(std::string& problem, std::wstring folder = {});

    RuntimeLoader(const RuntimeLoader&) = default;
    RuntimeLoader& operator=(const RuntimeLoader&) = delete;
    ~RuntimeLoader() = default;

    // The installed runtime's version, or nothing when there is none (the HRESULT in `result`).
    std::optional<std::wstring> InstalledRuntimeVersion(HRESULT& result) const;

    HRESULT
    CreateEnvironment(const std::wstring& userDataFolder, ICoreWebView2EnvironmentOptions* options,
                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

private:
    using CreateFunction =
        HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    using VersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
    RuntimeLoader(CreateFunction create, VersionFunction version);
    CreateFunction create;
    VersionFunction version;
};

// The loader's file name, as it ships beside tarnwick.exe.
inline constexpr const wchar_t* LoaderFileName = L"WebView2Loader.dll";

} // namespace Tarnwick::Engine::Backend
