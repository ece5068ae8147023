#include "engine/webview2/RuntimeLoader.h"

#include "engine/webview2/Text.h"

namespace Tarnwick::Engine::Backend {
namespace {

std::wstring ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

template <typename Function> Function Lookup(HMODULE module, const char* name) {
    // GetProcAddress hands out every function as FARPROC.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

} // namespace

std::optional<RuntimeLoader> RuntimeLoader::Load(std::string& problem, std::wstring folder) {
    const std::wstring path = (folder.empty() ? ExecutableFolder() : folder) + LoaderFileName;
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        problem = WideToUtf8(LoaderFileName) + " could not be loaded from Tarnwick's folder (" +
                  WideToUtf8(path) + ").";
        return std::nullopt;
    }
    const auto create = Lookup<CreateFunction>(module, "CreateCoreWebView2EnvironmentWithOptions");
    const auto version =
        Lookup<VersionFunction>(module, "GetAvailableCoreWebView2BrowserVersionString");
    if (!create || !version) {
        ::FreeLibrary(module);
        problem = WideToUtf8(path) + " is not a WebView2 loader Tarnwick can use.";
        return std::nullopt;
    }
    // Never freed (see Load).
    return RuntimeLoader(create, version);
}

RuntimeLoader::RuntimeLoader(CreateFunction createFunction, VersionFunction versionFunction)
    : create(createFunction), version(versionFunction) {}

std::optional<std::wstring> RuntimeLoader::InstalledRuntimeVersion(HRESULT& result) const {
    LPWSTR text = nullptr;
    result = version(nullptr, &text);
    if (FAILED(result) || !text)
        return std::nullopt;
    std::wstring found(text);
    ::CoTaskMemFree(text);
    return found;
}

HRESULT RuntimeLoader::CreateEnvironment(
    const std::wstring& userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
    return create(nullptr, userDataFolder.c_str(), options, handler);
}

} // namespace Tarnwick::Engine::Backend
