#pragma once

// What the stand-in's contract tests share: the loader loaded as tarnwick.exe loads it, COM
// handlers that record how they were called, a message loop with a deadline, and a connection
// of the test's own to the same Chromium (to press keys and crash pages as a user or a fault
// would).

#include "CdpConnection.h"
#include "MessagePump.h"
#include "engine/webview2/ComPtr.h"

#include <WebView2.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Tarnwick::WebView2Standin::Testing {

using Engine::Backend::ComPtr;
using namespace std::chrono_literals;

// How many test handlers are running now; a handler that finds another one running fails the
// test: WebView2 never calls one inside another.
int& HandlersRunning();
// Whether a handler has been called inside another, or off the UI thread.
bool& DeliveryBroken();

// A COM handler (IUnknown plus one Invoke) running `body`.
template <typename Interface, typename... Arguments> class Handler final : public Interface {
public:
    using Body = std::function<HRESULT(Arguments...)>;
    static ComPtr<Interface> Make(const IID& iid, Body body) {
        return ComPtr<Interface>::Adopt(new Handler(iid, std::move(body)));
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** result) override {
        if (!result)
            return E_POINTER;
        *result = nullptr;
        if (!IsEqualIID(requested, IID_IUnknown) && !IsEqualIID(requested, interfaceId))
            return E_NOINTERFACE;
        AddRef();
        *result = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0)
            delete this; // a COM object's life belongs to its count
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
        if (HandlersRunning() > 0 || ::GetCurrentThreadId() != uiThread)
            DeliveryBroken() = true;
        ++HandlersRunning();
        const HRESULT result = body ? body(arguments...) : S_OK;
        --HandlersRunning();
        return result;
    }

private:
    Handler(const IID& iid, Body callback)
        : interfaceId(iid), body(std::move(callback)), uiThread(::GetCurrentThreadId()) {}
    const IID interfaceId;
    Body body;
    DWORD uiThread;
    std::atomic<ULONG> references{1};
};

// The loader beside this program, its entry points, and Chromium's address; a test without
// the address skips itself.
struct Loader {
    using CreateFunction =
        HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    using VersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
    CreateFunction create = nullptr;
    VersionFunction version = nullptr;
};
const Loader& LoadStandin();
std::string BrowserAddress();

// One environment for the process (WebView2 keeps one browser per environment and folder).
ICoreWebView2Environment* SharedEnvironment();

// A top-level window with a controller and its view.
struct Page {
    HWND window = nullptr;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> view;
};
Page MakePage();

// Documents under this://app/, answered by the test's own WebResourceRequested handler:
// `documents` maps a path ("/a.html") to its HTML; anything else answers 404.
void ServeDocuments(ICoreWebView2* view,
                    std::function<std::string(const std::string& path)> documents);

// ExecuteScript's JSON, waiting for it; "<none>" when no completion came.
std::string Evaluate(ICoreWebView2* view, const std::wstring& script);
// Navigates and waits for NavigationCompleted; its IsSuccess.
bool NavigateAndWait(ICoreWebView2* view, const std::wstring& uri);

// A connection of the test's own, and the CDP session of the page whose URL contains `marker`.
class Devtools {
public:
    Devtools();
    std::string AttachTo(const std::string& marker);
    // A command on `session` ("" for the browser), waiting for its answer: the result, or
    // nothing on an error or no answer.
    std::optional<JsonValue> Call(const std::string& method, const std::string& params,
                                  const std::string& session,
                                  std::chrono::milliseconds timeout = 10s);
    void PressKey(const std::string& session, const std::string& key, const std::string& code,
                  int virtualKey, int modifiers = 0);

private:
    std::unique_ptr<CdpConnection> connection;
};

std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);

} // namespace Tarnwick::WebView2Standin::Testing
