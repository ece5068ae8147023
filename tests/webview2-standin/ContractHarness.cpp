#include "ContractHarness.h"

#include "engine/webview2/EnvironmentOptions.h"
#include "engine/webview2/Json.h"
#include "engine/webview2/Text.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <shlwapi.h>

namespace Tarnwick::WebView2Standin::Testing {
namespace {

using Engine::Backend::JsonQuote;

// Gives the directory of the running executable, including the trailing separator, so a file name
// can be appended: C:\t\run.exe gives C:\t\.
std::wstring ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// Host windows need no behaviour of their own, so every message goes to the default procedure.
LRESULT CALLBACK PlainWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

// Function-local statics give one counter per process, shared by every Handler instantiation.
int& HandlersRunning() {
    static int running = 0;
    return running;
}

bool& DeliveryBroken() {
    static bool broken = false;
    return broken;
}

// An unset variable gives an empty string.
std::string BrowserAddress() {
    const char* url = std::getenv("TARNWICK_WEBVIEW2_STANDIN_CDP");
    return url ? url : "";
}

// The lambda runs once per process. A missing DLL leaves both pointers null, and a missing export
// leaves only its own pointer null.
const Loader& LoadStandin() {
    static const Loader loader = [] {
        Loader found;
        HMODULE module = ::LoadLibraryW((ProgramFolder() + L"WebView2Loader.dll").c_str());
        if (!module)
            return found;
        found.create = reinterpret_cast<Loader::CreateFunction>(reinterpret_cast<void*>(
            ::GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
        found.version = reinterpret_cast<Loader::VersionFunction>(reinterpret_cast<void*>(
            ::GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
        return found;
    }();
    return loader;
}

// Once an environment has been stored, later calls return it without creating another.
ICoreWebView2Environment* SharedEnvironment() {
    static ComPtr<ICoreWebView2Environment> environment;
    if (environment)
        return environment.Get();
    const Loader& loader = LoadStandin();
    if (!loader.create)
        return nullptr;
    bool completed = false;
    // E_PENDING remains if no completion arrives, and the last check turns that into nullptr.
    HRESULT outcome = E_PENDING;
    const auto handler = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                 HRESULT, ICoreWebView2Environment*>::
        Make(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
             [&](HRESULT result, ICoreWebView2Environment* made) {
                 completed = true;
                 outcome = result;
                 environment = ComPtr<ICoreWebView2Environment>::Retain(made);
                 return S_OK;
             });
    const HRESULT called = loader.create(
        nullptr, nullptr, Engine::Backend::MakeEnvironmentOptions().Get(), handler.Get());
    // A failed call, or a completion that already ran inside the call, returns nullptr without
    // pumping.
    if (FAILED(called) || completed)
        return nullptr;
    PumpUntil([&] { return completed; });
    return SUCCEEDED(outcome) ? environment.Get() : nullptr;
}

// The window class is registered on each call and the result is not checked, so a class left by an
// earlier page is reused. A page returned early has only its window.
Page MakePage() {
    Page page;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = PlainWindow;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TarnwickStandinContractTest";
    ::RegisterClassExW(&windowClass);
    page.window =
        ::CreateWindowExW(0, windowClass.lpszClassName, L"contract", WS_OVERLAPPEDWINDOW, 0, 0, 640,
                          480, nullptr, nullptr, windowClass.hInstance, nullptr);
    ICoreWebView2Environment* environment = SharedEnvironment();
    if (!environment)
        return page;
    bool completed = false;
    const auto handler = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                 ICoreWebView2Controller*>::
        Make(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
             [&](HRESULT result, ICoreWebView2Controller* made) {
                 completed = true;
                 if (SUCCEEDED(result))
                     page.controller = ComPtr<ICoreWebView2Controller>::Retain(made);
                 return S_OK;
             });
    // A failed call, or a completion that already ran inside it, returns the page without fetching
    // its view, setting its bounds or making it visible.
    if (FAILED(environment->CreateCoreWebView2Controller(page.window, handler.Get())) || completed)
        return page;
    PumpUntil([&] { return completed; });
    if (page.controller) {
        page.controller->get_CoreWebView2(page.view.Put());
        page.controller->put_Bounds(RECT{0, 0, 640, 480});
        page.controller->put_IsVisible(TRUE);
    }
    return page;
}

void ServeDocuments(ICoreWebView2* view, std::function<std::string(const std::string&)> documents) {
    ComPtr<ICoreWebView2Environment> environment =
        ComPtr<ICoreWebView2Environment>::Retain(SharedEnvironment());
    view->AddWebResourceRequestedFilter(L"this://app/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    EventRegistrationToken token{};
    view->add_WebResourceRequested(
        Handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                ICoreWebView2WebResourceRequestedEventArgs*>::
            Make(IID_ICoreWebView2WebResourceRequestedEventHandler,
                 [environment, documents](ICoreWebView2*,
                                          ICoreWebView2WebResourceRequestedEventArgs* args) {
                     ComPtr<ICoreWebView2WebResourceRequest> request;
                     LPWSTR uri = nullptr;
                     args->get_Request(request.Put());
                     request->get_Uri(&uri);
                     std::string path = Narrow(uri).substr(std::string("this://app").size());
                     ::CoTaskMemFree(uri);
                     path = path.substr(0, path.find_first_of("?#"));
                     const std::string body = documents(path);
                     ComPtr<IStream> content = ComPtr<IStream>::Adopt(
                         ::SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()),
                                             static_cast<UINT>(body.size())));
                     // An empty body means not found and answers 404 with no stream. Otherwise the
                     // answer is 200 with the body in a memory stream, typed text/javascript for
                     // .js paths and text/html for the rest.
                     const bool found = !body.empty();
                     const std::wstring type =
                         path.ends_with(".js") ? L"text/javascript" : L"text/html";
                     ComPtr<ICoreWebView2WebResourceResponse> response;
                     environment->CreateWebResourceResponse(
                         found ? content.Get() : nullptr, found ? 200 : 404,
                         found ? L"OK" : L"Not Found", (L"Content-Type: " + type).c_str(),
                         response.Put());
                     args->put_Response(response.Get());
                     return S_OK;
                 })
                .Get(),
        &token);
}

// Answers with the completion's JSON, or <failed> for a failed result or a null value, or
// <refused> when ExecuteScript itself fails. The wait lasts up to 10 s.
std::string Evaluate(ICoreWebView2* view, const std::wstring& script) {
    // Shared with the handler: a completion may still come after the wait has given up.
    struct Answer {
        bool completed = false;
        std::string json = "<none>";
    };
    auto answer = std::make_shared<Answer>();
    const HRESULT called = view->ExecuteScript(
        script.c_str(), Handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>::Make(
                            IID_ICoreWebView2ExecuteScriptCompletedHandler,
                            [answer](HRESULT result, LPCWSTR value) {
                                answer->completed = true;
                                answer->json =
                                    SUCCEEDED(result) && value ? Narrow(value) : "<failed>";
                                return S_OK;
                            })
                            .Get());
    if (FAILED(called))
        return "<refused>";
    // A completion already recorded here ran inside ExecuteScript, which WebView2 never does. The
    // test is marked failed, but the answer is still returned.
    EXPECT_FALSE(answer->completed) << "ExecuteScript completed inside the call";
    PumpUntil([&] { return answer->completed; }, 10s);
    return answer->json;
}

// The handler is registered for this call only and removed by token afterwards. outcome is shared
// because the handler object can outlive this frame. A failed Navigate, or no event within 10 s,
// gives false.
bool NavigateAndWait(ICoreWebView2* view, const std::wstring& uri) {
    auto outcome = std::make_shared<std::optional<bool>>();
    EventRegistrationToken token{};
    view->add_NavigationCompleted(
        Handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                ICoreWebView2NavigationCompletedEventArgs*>::
            Make(IID_ICoreWebView2NavigationCompletedEventHandler,
                 [outcome](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                     BOOL success = FALSE;
                     args->get_IsSuccess(&success);
                     *outcome = success != FALSE;
                     return S_OK;
                 })
                .Get(),
        &token);
    if (SUCCEEDED(view->Navigate(uri.c_str())))
        PumpUntil([&] { return outcome->has_value(); }, 10s);
    view->remove_NavigationCompleted(token);
    return outcome->value_or(false);
}

// A null connection is reported as a non-fatal test failure carrying the reason from Open.
Devtools::Devtools() {
    std::string problem;
    connection = CdpConnection::Open(BrowserAddress(), problem);
    EXPECT_TRUE(connection) << problem;
}

// When several targets' urls contain marker, the last one listed wins. Attaching with flatten lets
// the returned sessionId be passed as the session of Call and PressKey on this same connection.
// Any step that finds nothing gives an empty string.
std::string Devtools::AttachTo(const std::string& marker) {
    std::string targetId;
    const std::optional<JsonValue> targets = Call("Target.getTargets", "{}", "");
    const JsonValue* list = targets ? targets->Member("targetInfos") : nullptr;
    for (const JsonValue& target : list ? list->items : std::vector<JsonValue>{}) {
        const JsonValue* url = target.Member("url");
        if (url && url->text.find(marker) != std::string::npos)
            targetId = target.Member("targetId")->text;
    }
    if (targetId.empty())
        return "";
    const std::optional<JsonValue> attached = Call(
        "Target.attachToTarget", R"({"flatten":true,"targetId":)" + JsonQuote(targetId) + "}", "");
    const JsonValue* session = attached ? attached->Member("sessionId") : nullptr;
    return session ? session->text : "";
}

std::optional<JsonValue> Devtools::Call(const std::string& method, const std::string& params,
                                        const std::string& session,
                                        std::chrono::milliseconds timeout) {
    // Shared with the reply, which may come after the wait has given up.
    struct Answer {
        bool done = false;
        std::optional<JsonValue> result;
    };
    auto answer = std::make_shared<Answer>();
    // done is set for every reply, but result only for a non-null one, so an error reply and a
    // timeout both give nullopt.
    connection->Send(method, params, session, [answer](const JsonValue* result, const JsonValue*) {
        answer->done = true;
        if (result)
            answer->result = *result;
    });
    PumpUntil([&] { return answer->done; }, timeout);
    return answer->result;
}

// Sends rawKeyDown then keyUp, waiting for each. Example: key a, code KeyA and virtualKey 65 give
// type rawKeyDown, the quoted key and code, windowsVirtualKeyCode 65 and modifiers 0, then the
// same with keyUp.
void Devtools::PressKey(const std::string& session, const std::string& key, const std::string& code,
                        int virtualKey, int modifiers) {
    for (const char* type : {"rawKeyDown", "keyUp"})
        Call("Input.dispatchKeyEvent",
             std::string(R"({"type":")") + type + R"(","key":)" + JsonQuote(key) + R"(,"code":)" +
                 JsonQuote(code) + ",\"windowsVirtualKeyCode\":" + std::to_string(virtualKey) +
                 ",\"modifiers\":" + std::to_string(modifiers) + "}",
             session);
}

// Wide and Narrow forward to the engine's conversions, so tests and engine convert text alike.
std::wstring Wide(const std::string& text) {
    return Engine::Backend::Utf8ToWide(text);
}

std::string Narrow(const std::wstring& text) {
    return Engine::Backend::WideToUtf8(text);
}

} // namespace Tarnwick::WebView2Standin::Testing
