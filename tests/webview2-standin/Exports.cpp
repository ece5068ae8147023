// The loader's two entry points that Tarnwick looks up in WebView2Loader.dll.

#include "Breach.h"
#include "BrowserVersion.h"
#include "ComText.h"
#include "Environment.h"
#include "Runtime.h"
#include "engine/webview2/ComPtr.h"
#include "engine/webview2/Text.h"

#include <WebView2.h>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using namespace Tarnwick::WebView2Standin;
using Tarnwick::Engine::Backend::ComPtr;
using Tarnwick::Engine::Backend::WideToUtf8;

// The browser endpoint the test harness started, or "" as on a machine without the runtime.
std::string BrowserEndpoint() {
    const char* url = std::getenv("TARNWICK_WEBVIEW2_STANDIN_CDP");
    return url ? url : "";
}

// The browser's version, asked of it once: the app asks for it before making the environment,
// and the browser behind the endpoint does not change.
std::optional<std::string> BrowserVersionAt(const std::string& endpoint) {
    static std::optional<std::string> known;
    if (!known)
        known = ReadBrowserVersion(endpoint);
    return known;
}

// The custom schemes the app registered (ICoreWebView2EnvironmentOptions4).
std::vector<std::string> CustomSchemes(ICoreWebView2EnvironmentOptions* options) {
    std::vector<std::string> schemes;
    ComPtr<ICoreWebView2EnvironmentOptions4> withSchemes;
    if (!options || FAILED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                                   reinterpret_cast<void**>(withSchemes.Put()))))
        return schemes;
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    if (FAILED(withSchemes->GetCustomSchemeRegistrations(&count, &registrations)) || !registrations)
        return schemes;
    for (UINT32 i = 0; i < count; ++i) {
        auto registration = ComPtr<ICoreWebView2CustomSchemeRegistration>::Adopt(registrations[i]);
        LPWSTR name = nullptr;
        if (registration && SUCCEEDED(registration->get_SchemeName(&name)) && name) {
            schemes.push_back(WideToUtf8(name));
            ::CoTaskMemFree(name);
        }
    }
    ::CoTaskMemFree(registrations);
    return schemes;
}

} // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* versionInfo) {
    if (!versionInfo)
        return E_POINTER;
    *versionInfo = nullptr;
    const std::string endpoint = BrowserEndpoint();
    if (endpoint.empty())
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const auto version = BrowserVersionAt(endpoint);
    if (!version)
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return CopyOut(Tarnwick::Engine::Backend::Utf8ToWide(*version), versionInfo);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (!handler)
        return E_POINTER;
    const std::string endpoint = BrowserEndpoint();
    if (endpoint.empty())
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const auto version = BrowserVersionAt(endpoint);
    if (!version) {
        Note("no browser answers at " + endpoint);
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    Runtime* runtime = Runtime::Current();
    if (!runtime) {
        std::string problem;
        auto connection = CdpConnection::Open(endpoint, problem);
        if (!connection) {
            Note("could not connect to " + endpoint + ": " + problem);
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
        runtime = &Runtime::Start(std::move(connection), CustomSchemes(options), *version);
    } else if (FAILED(CheckThread())) {
        return RPC_E_WRONG_THREAD;
    }
    auto held = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::Retain(handler);
    auto environment = ComPtr<Environment>::Adopt(
        MakeComObject<Environment>(Tarnwick::Engine::Backend::Utf8ToWide(*version)));
    // Completed later, from the message loop, never inside this call.
    runtime->Deliveries().Post("CreateCoreWebView2EnvironmentWithOptions's completion",
                               [held, environment] { held->Invoke(S_OK, environment.Get()); });
    return S_OK;
}

// At the process's end the connection's reader and the watchdog threads are already gone:
// the runtime is left as it is, as WebView2 leaves its browser process to the system.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr)
        Runtime::Abandon();
    return TRUE;
}
