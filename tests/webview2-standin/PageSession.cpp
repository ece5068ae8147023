/*
 * Drives one Chromium page over the DevTools protocol on behalf of one WebView2 view. Create
 * chains browser-context creation, target creation, attach and Prepare, each step started from the
 * previous reply. From then on, OnEvent turns protocol events into WebView2 events. A navigation
 * is gathered per loader id from several protocol events until TryStartNavigation has both the
 * paused document request and the user-gesture flag. Only then is NavigationStarting raised, and
 * the app's cancel or custom-scheme response decides whether the request fails, continues or is
 * fulfilled. App handlers are invoked from callbacks posted by Raise. Script calls wait in
 * waitingForDocument until a default execution context exists and no navigation is pending.
 */
#include "PageSession.h"

#include "Breach.h"
#include "EventArgs.h"
#include "PageShim.h"
#include "WebResource.h"
#include "engine/webview2/Text.h"

#include <algorithm>

namespace Tarnwick::WebView2Standin {
namespace {

using Engine::Backend::JsonQuote;
using Engine::Backend::ParseJson;
using Engine::Backend::Utf8ToWide;
using Engine::Backend::WideToUtf8;

// The window class MakeChildWindow registers and instantiates for every view's child window.
constexpr wchar_t ChildClass[] = L"TarnwickWebView2StandinView";

// Gives an empty string for a missing or non-string member. An absent frame id therefore compares
// as "" and never matches targetId.
std::string Text(const JsonValue& object, const char* name) {
    const JsonValue* member = object.Member(name);
    return member && member->kind == JsonValue::Kind::String ? member->text : std::string();
}

// Truncates to int and gives 0 for a missing or non-number member. Zero is also the "no context"
// value used for mainContextId.
int Number(const JsonValue& object, const char* name) {
    const JsonValue* member = object.Member(name);
    return member && member->kind == JsonValue::Kind::Number ? static_cast<int>(member->number) : 0;
}

// An absent type (no frameStartedNavigating seen) or any unlisted type counts as a new document.
// For example, "reloadBypassingCache" maps to RELOAD and "historyDifferentDocument" maps to
// BACK_OR_FORWARD.
COREWEBVIEW2_NAVIGATION_KIND KindOf(const std::optional<std::string>& type) {
    if (type && (*type == "reload" || *type == "reloadBypassingCache"))
        return COREWEBVIEW2_NAVIGATION_KIND_RELOAD;
    if (type &&
        (*type == "historyDifferentDocument" || *type == "restore" || *type == "restoreWithPost"))
        return COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD;
    return COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
}

// Matching is exact and case-sensitive. Any name not in the table, including an empty one, maps to
// OTHER.
COREWEBVIEW2_WEB_RESOURCE_CONTEXT ContextOf(const std::string& resourceType) {
    static const std::pair<const char*, COREWEBVIEW2_WEB_RESOURCE_CONTEXT> kinds[] = {
        {"Document", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
        {"Stylesheet", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
        {"Image", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
        {"Media", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA},
        {"Font", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
        {"Script", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
        {"XHR", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST},
        {"Fetch", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH},
        {"Manifest", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST},
    };
    for (const auto& [name, context] : kinds)
        if (resourceType == name)
            return context;
    return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

// Windows' app mode, which WebView2 follows for prefers-color-scheme by default.
bool AppsUseDarkTheme() {
    // The result is dark only when the value exists as a DWORD equal to 0. A missing key or value,
    // or a read failure, gives light regardless of the initial 1.
    DWORD value = 1, size = sizeof value;
    const LSTATUS read = ::RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    return read == ERROR_SUCCESS && value == 0;
}

// Default processing only: the window exists to give the view an HWND to move, show, hide and
// focus.
LRESULT CALLBACK ChildProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// The window is created with zero size and without WS_VISIBLE, so nothing shows until SetBounds
// and SetVisible are called.
HWND MakeChildWindow(HWND parent) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = ChildProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = ChildClass;
    // The cursor is passed as a numeric resource id rather than the IDC_ARROW macro.
    windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    ::RegisterClassExW(&windowClass);
    return ::CreateWindowExW(0, ChildClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                             nullptr, windowClass.hInstance, nullptr);
}

// Edge's user agent on 64-bit Windows, in its reduced form (the major version only).
std::string WindowsUserAgent(const std::string& version) {
    // The major version is the text before the first dot, or the whole string if it has no dot,
    // since substr with npos takes everything.
    const std::string major = version.substr(0, version.find('.'));
    return "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
           "Chrome/" +
           major + ".0.0.0 Safari/537.36 Edg/" + major + ".0.0.0";
}

// What WebView2 tells servers and pages on 64-bit Windows: Edge's user agent, "Win32" as
// navigator.platform, and Windows in the client hints.
std::string WindowsUserAgentOverride(const std::string& version) {
    // The major version goes into the brands list; the full version string appears only as
    // fullVersion.
    const std::string major = version.substr(0, version.find('.'));
    const std::string userAgent = WindowsUserAgent(version);
    const std::string brands = R"([{"brand":"Microsoft Edge","version":")" + major +
                               R"("},{"brand":"Chromium","version":")" + major +
                               R"("},{"brand":"Not=A?Brand","version":"24"}])";
    // The JSON sets "Win32" as navigator.platform and "Windows" as the client-hint platform. The
    // version text is JSON-quoted so any quote in it cannot break the object.
    return R"({"userAgent":)" + JsonQuote(userAgent) +
           R"(,"platform":"Win32","userAgentMetadata":{"brands":)" + brands + R"(,"fullVersion":)" +
           JsonQuote(version) +
           R"(,"platform":"Windows","platformVersion":"10.0.0","architecture":"x86","model":"",)"
           R"("mobile":false,"bitness":"64"}})";
}

std::string ScriptEvaluation(const std::wstring& script) {
    // The script's completion value as JSON, "null" where JSON has none: ExecuteScript's result.
    return "(() => { const value = (0, eval)(" + JsonQuote(WideToUtf8(script)) +
           "); const json = JSON.stringify(value); return json === undefined ? 'null' : json; })()";
}

} // namespace

// The child window is created at once, under the app's parent HWND, before any protocol traffic.
PageSession::PageSession(Runtime& owner, HWND parent)
    : runtime(owner), child(MakeChildWindow(parent)) {}

PageSession::~PageSession() {
    // Close returns at once if the page was already closed, so an earlier explicit close is not
    // repeated.
    Close();
}

void PageSession::Send(const std::string& method, const std::string& params,
                       std::function<void(const JsonValue*, const JsonValue*)> reply) {
    // Once the browser is gone, the reply runs synchronously with two nulls. Every reply chain
    // therefore ends through its failure branch instead of waiting forever.
    if (runtime.IsBrowserGone()) {
        if (reply)
            reply(nullptr, nullptr);
        return;
    }
    // sessionId addresses this page's attached session. It is empty until Attach has succeeded.
    runtime.Cdp().Send(method, params, sessionId, std::move(reply));
}

void PageSession::Raise(std::string what, std::function<void(PageSession&)> callback) {
    // The page is captured weakly, so a queued callback does not keep it alive. The callback is
    // dropped if the page has been destroyed or closed before delivery.
    runtime.Deliveries().Post(std::move(what), [weak = weak_from_this(), callback] {
        const auto self = weak.lock();
        if (self && !self->closed)
            callback(*self);
    });
}

void PageSession::Create(std::function<void(HRESULT)> done) {
    const std::weak_ptr<PageSession> weak = weak_from_this();
    // Browser-level commands carry an empty session id. A null result, or a page destroyed before
    // the reply, ends the chain through Failed with E_FAIL. done is therefore called once, on any
    // step's failure or at the end of Prepare.
    runtime.Cdp().Send("Target.createBrowserContext", R"({"disposeOnDetach":true})", "",
                       [weak, done](const JsonValue* result, const JsonValue*) {
                           const auto self = weak.lock();
                           if (!self || !result)
                               return Failed("Target.createBrowserContext", done);
                           self->browserContextId = Text(*result, "browserContextId");
                           self->CreateTarget(done);
                       });
}

// Logs which step failed and reports E_FAIL. Called from reply lambdas that may hold no live page.
void PageSession::Failed(const std::string& step, const std::function<void(HRESULT)>& done) {
    Note("could not make the page: " + step + " failed");
    done(E_FAIL);
}

void PageSession::CreateTarget(std::function<void(HRESULT)> done) {
    const std::weak_ptr<PageSession> weak = weak_from_this();
    // The new target opens on about:blank inside the page's own browser context.
    runtime.Cdp().Send("Target.createTarget",
                       R"({"url":"about:blank","browserContextId":)" + JsonQuote(browserContextId) +
                           "}",
                       "", [weak, done](const JsonValue* result, const JsonValue*) {
                           const auto self = weak.lock();
                           if (!self || !result)
                               return Failed("Target.createTarget", done);
                           self->targetId = Text(*result, "targetId");
                           self->Attach(done);
                       });
}

void PageSession::Attach(std::function<void(HRESULT)> done) {
    const std::weak_ptr<PageSession> weak = weak_from_this();
    // flatten makes the session's messages share the one connection, addressed by sessionId.
    runtime.Cdp().Send("Target.attachToTarget",
                       R"({"flatten":true,"targetId":)" + JsonQuote(targetId) + "}", "",
                       [weak, done](const JsonValue* result, const JsonValue*) {
                           const auto self = weak.lock();
                           if (!self || !result)
                               return Failed("Target.attachToTarget", done);
                           self->sessionId = Text(*result, "sessionId");
                           // The page is registered with the runtime under its session id; Close
                           // undoes this through RemovePage.
                           self->runtime.AddPage(self->sessionId, self);
                           self->Prepare(done);
                       });
}

void PageSession::Prepare(std::function<void(HRESULT)> done) {
    // Everything a page needs before its first document, in order; done when the last has been
    // answered.
    std::string patterns = R"([{"urlPattern":"*","resourceType":"Document"})";
    // Every document request pauses, and so does every URL matching a pattern from the URI
    // mapping, so custom-scheme subresources can be served from the app. With one pattern p the
    // list is [{"urlPattern":"*","resourceType":"Document"},{"urlPattern":p}].
    for (const std::string& pattern : runtime.Uris().ChromiumPatterns())
        patterns += R"(,{"urlPattern":)" + JsonQuote(pattern) + "}";
    patterns += "]";
    // All steps are sent at once, in this order, without waiting between them. The binding is
    // added before the shim script that uses it, and the overrides are set before the first real
    // document.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"Runtime.addBinding", std::string(R"({"name":")") + ShimBindingName + "\"}"},
        {"Page.addScriptToEvaluateOnNewDocument",
         R"({"source":)" + JsonQuote(PageShimSource(WindowsUserAgent(runtime.BrowserVersion()))) +
             "}"},
        {"Page.enable", "{}"},
        {"Network.enable", "{}"},
        {"Inspector.enable", "{}"},
        {"Runtime.enable", "{}"},
        {"Fetch.enable", R"({"patterns":)" + patterns + "}"},
        {"Emulation.setFocusEmulationEnabled", R"({"enabled":true})"},
        {"Emulation.setUserAgentOverride", WindowsUserAgentOverride(runtime.BrowserVersion())},
        {"Emulation.setEmulatedMedia",
         std::string(R"({"features":[{"name":"prefers-color-scheme","value":")") +
             (AppsUseDarkTheme() ? "dark" : "light") + "\"}]}"},
    };
    // Shared counters are needed because each reply lambda holds its own copy. left counts
    // outstanding replies; failed keeps the first failing step's name. If the browser is gone, all
    // the replies run synchronously, so done(E_FAIL) happens before Prepare returns.
    auto left = std::make_shared<std::size_t>(steps.size());
    auto failed = std::make_shared<std::string>();
    for (const auto& [method, params] : steps)
        Send(method, params,
             [left, failed, done, step = method](const JsonValue* result, const JsonValue*) {
                 // Only the first failure is remembered. If the third and fifth steps fail, the
                 // report names Page.enable.
                 if (!result && failed->empty())
                     *failed = step;
                 // done waits for the last reply, whatever order the replies arrive in.
                 if (--*left > 0)
                     return;
                 if (failed->empty())
                     done(S_OK);
                 else
                     Failed(*failed, done);
             });
}

void PageSession::SetBounds(const RECT& newBounds) {
    // The bounds are stored even after close, though nothing is moved then.
    bounds = newBounds;
    if (closed)
        return;
    ::MoveWindow(child, bounds.left, bounds.top, bounds.right - bounds.left,
                 bounds.bottom - bounds.top, TRUE);
    // A floor of 1 pixel keeps the emulated viewport non-empty when the view is collapsed to zero
    // size.
    const int width = std::max<LONG>(1, bounds.right - bounds.left);
    const int height = std::max<LONG>(1, bounds.bottom - bounds.top);
    // WebView2 draws at the window's DPI: its bounds are physical pixels.
    const double scale = ::GetDpiForWindow(child) / 96.0;
    // Physical pixels are divided by the scale to give CSS pixels. At 144 DPI the scale is 1.5, so
    // 1200x900 physical becomes 800x600 at deviceScaleFactor 1.5.
    Send("Emulation.setDeviceMetricsOverride",
         "{\"width\":" + std::to_string(static_cast<int>(width / scale)) +
             ",\"height\":" + std::to_string(static_cast<int>(height / scale)) +
             ",\"deviceScaleFactor\":" + std::to_string(scale) + ",\"mobile\":false}");
}

void PageSession::SetVisible(bool visible) {
    if (!closed)
        ::ShowWindow(child, visible ? SW_SHOWNA : SW_HIDE);
}

void PageSession::TakeFocus() {
    if (!closed)
        ::SetFocus(child);
}

HRESULT PageSession::SetBackground(COREWEBVIEW2_COLOR color) {
    // "Semi-transparent colors are not currently supported": alpha is 0 or 255.
    if (color.A != 0 && color.A != 255)
        return E_INVALIDARG;
    // Integer division turns the alpha into the protocol's 0..1 range: 255 becomes 1 and 0 becomes
    // 0. No other alpha gets this far.
    Send("Emulation.setDefaultBackgroundColorOverride",
         "{\"color\":{\"r\":" + std::to_string(color.R) + ",\"g\":" + std::to_string(color.G) +
             ",\"b\":" + std::to_string(color.B) + ",\"a\":" + std::to_string(color.A / 255) +
             "}}");
    return S_OK;
}

void PageSession::Close() {
    // closed is set first, so OnEvent and already-queued Raise callbacks drop everything from here
    // on. A second Close does nothing.
    if (closed)
        return;
    closed = true;
    if (!sessionId.empty())
        runtime.RemovePage(sessionId);
    // The close and dispose commands are sent with no reply handler and only while the browser
    // answers. Ids left empty by a failed Create are skipped.
    if (!runtime.IsBrowserGone() && !targetId.empty()) {
        runtime.Cdp().Send("Target.closeTarget", R"({"targetId":)" + JsonQuote(targetId) + "}", "",
                           nullptr);
        if (!browserContextId.empty())
            runtime.Cdp().Send("Target.disposeBrowserContext",
                               R"({"browserContextId":)" + JsonQuote(browserContextId) + "}", "",
                               nullptr);
    }
    if (child && ::IsWindow(child))
        ::DestroyWindow(child);
    child = nullptr;
    // Queued script actions are discarded, so their ExecuteScript handlers are never invoked.
    waitingForDocument.clear();
}

HRESULT PageSession::Navigate(const std::wstring& uri) {
    // The app's URI is mapped to the Chromium URL first. A result with no ':' (no scheme), such as
    // "example", is rejected.
    const std::string target = runtime.Uris().ToChromium(WideToUtf8(uri));
    if (target.find(':') == std::string::npos)
        return E_INVALIDARG;
    // The reply is ignored. NavigationStarting and NavigationCompleted come later, from protocol
    // events.
    Send("Page.navigate", R"({"url":)" + JsonQuote(target) + "}");
    return S_OK;
}

HRESULT PageSession::Reload() {
    // Always S_OK. Whether anything reloads is seen only through later navigation events.
    Send("Page.reload", "{}");
    return S_OK;
}

void PageSession::RunWhenDocumentReady(std::function<void(int contextId)> action) {
    // The action is queued while a navigation is pending or no main context exists. Otherwise it
    // runs synchronously with the current context id. The queue is drained when the next default
    // context is created.
    if (awaitingDocument || mainContextId == 0)
        waitingForDocument.push_back(std::move(action));
    else
        action(mainContextId);
}

HRESULT PageSession::ExecuteScript(const std::wstring& script,
                                   ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    // A null handler is allowed: the script still runs, but nothing is reported back.
    auto held = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::Retain(handler);
    const std::weak_ptr<PageSession> weak = weak_from_this();
    // Returns S_OK before the script has run. The expression is built now, so the script text is
    // fixed at the call.
    RunWhenDocumentReady([weak, held, expression = ScriptEvaluation(script)](int contextId) {
        const auto self = weak.lock();
        if (!self)
            return;
        self->Send("Runtime.evaluate",
                   R"({"returnByValue":true,"contextId":)" + std::to_string(contextId) +
                       R"(,"expression":)" + JsonQuote(expression) + "}",
                   [weak, held](const JsonValue* result, const JsonValue*) {
                       const auto page = weak.lock();
                       // A document that is gone answers nothing: its scripts never complete.
                       if (!page || !result)
                           return;
                       // returnByValue puts the JSON string made by ScriptEvaluation in
                       // result.value. A thrown exception, or a non-string value (which Text turns
                       // into ""), ends as "null".
                       const JsonValue* value = result->Member("result");
                       const bool threw = result->Member("exceptionDetails") != nullptr;
                       const std::string json = threw || !value ? "null" : Text(*value, "value");
                       if (!held)
                           return;
                       // The completion is posted, never invoked inside the protocol reply.
                       page->Raise("ExecuteScript's completion", [held, json](PageSession&) {
                           held->Invoke(S_OK, Utf8ToWide(json.empty() ? "null" : json).c_str());
                       });
                   });
    });
    return S_OK;
}

HRESULT PageSession::AddScriptOnDocumentCreated(
    const std::wstring& script,
    ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    // The protocol's identifier is what the handler receives. A null result (for example, browser
    // gone) gives E_FAIL with a null id.
    auto held =
        ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::Retain(handler);
    const std::weak_ptr<PageSession> weak = weak_from_this();
    Send("Page.addScriptToEvaluateOnNewDocument",
         R"({"source":)" + JsonQuote(WideToUtf8(script)) + "}",
         [weak, held](const JsonValue* result, const JsonValue*) {
             const auto self = weak.lock();
             if (!self || !held)
                 return;
             const std::string id = result ? Text(*result, "identifier") : std::string();
             self->Raise("AddScriptToExecuteOnDocumentCreated's completion",
                         [held, id, ok = result != nullptr](PageSession&) {
                             held->Invoke(ok ? S_OK : E_FAIL,
                                          ok ? Utf8ToWide(id).c_str() : nullptr);
                         });
         });
    return S_OK;
}

HRESULT PageSession::PostWebMessageAsJson(const std::wstring& json) {
    const std::string text = WideToUtf8(json);
    // Invalid JSON is rejected. Valid JSON gets S_OK even when it is dropped below, because no
    // document is ready or web messages are disabled.
    if (!ParseJson(text))
        return E_INVALIDARG;
    // For the document of the moment: one that replaces it never sees the message.
    if (mainContextId == 0 || awaitingDocument || !settings->webMessageEnabled)
        return S_OK;
    // The text is quoted twice: once as the string argument to the shim's delivery function, and
    // once more as the expression field of the command.
    Send("Runtime.evaluate",
         R"({"contextId":)" + std::to_string(mainContextId) + R"(,"expression":)" +
             JsonQuote(std::string(ShimDeliverName) + "(" + JsonQuote(text) + ")") + "}");
    return S_OK;
}

HRESULT PageSession::AddResourceFilter(const std::wstring& uri,
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    // Filters are only appended, and duplicates are kept. ServeFromApp matches any of them against
    // the app-side URI.
    filters.emplace_back(WideToUtf8(uri), context);
    return S_OK;
}

void PageSession::RaiseNavigationCompleted(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status,
                                           UINT64 id) {
    // A fresh args object is made inside the posted callback, and each handler gets the view as
    // sender.
    Raise("NavigationCompleted", [success, status, id](PageSession& self) {
        auto args = ComPtr<NavigationCompletedArgs>::Adopt(
            MakeComObject<NavigationCompletedArgs>(success, status, id));
        for (const auto& handler : self.navigationCompleted.Current())
            handler->Invoke(self.view, args.Get());
    });
}

void PageSession::RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    // Used both for a crashed render process and for a lost browser, with the kind telling the two
    // apart.
    Raise("ProcessFailed", [kind](PageSession& self) {
        auto args = ComPtr<ProcessFailedArgs>::Adopt(MakeComObject<ProcessFailedArgs>(kind));
        for (const auto& handler : self.processFailed.Current())
            handler->Invoke(self.view, args.Get());
    });
}

void PageSession::OnEvent(const std::string& method, const JsonValue& params) {
    // Events are ignored after close, even though the runtime might still route events for the
    // session.
    if (closed)
        return;
    if (method == "Fetch.requestPaused") {
        OnRequestPaused(params);
    } else if (method == "Page.frameStartedNavigating") {
        // Only the main frame counts: its frame id is compared with targetId.
        if (Text(params, "frameId") != targetId)
            return;
        // operator[] creates the entry, so frameStartedNavigating, requestWillBeSent and
        // requestPaused can arrive in any order and still meet under one loader id.
        Navigation& navigation = navigations[Text(params, "loaderId")];
        navigation.type = Text(params, "navigationType");
        navigation.url = Text(params, "url");
    } else if (method == "Network.requestWillBeSent") {
        if (Text(params, "type") != "Document" || Text(params, "frameId") != targetId)
            return;
        // The document request's id is used as the loader id, the key under which the other two
        // events file the same navigation.
        const std::string loaderId = Text(params, "requestId");
        const JsonValue* gesture = params.Member("hasUserGesture");
        // userGesture becomes set even when it is false. TryStartNavigation waits for the flag to
        // be known, not for it to be true.
        navigations[loaderId].userGesture = gesture && gesture->boolean;
        TryStartNavigation(loaderId);
    } else if (method == "Page.frameNavigated") {
        const JsonValue* frame = params.Member("frame");
        if (!frame || Text(*frame, "id") != targetId)
            return;
        const std::string url = Text(*frame, "url");
        // source becomes the app-side URI. Passing an empty title makes SetTitle fall back to that
        // URI until the shim reports a real title.
        source = Utf8ToWide(runtime.Uris().ToApp(url));
        SetTitle(L"");
    } else if (method == "Runtime.executionContextCreated") {
        const JsonValue* context = params.Member("context");
        const JsonValue* aux = context ? context->Member("auxData") : nullptr;
        const JsonValue* isDefault = aux ? aux->Member("isDefault") : nullptr;
        // Only the main frame's default world counts. Contexts of other frames or isolated worlds
        // neither set the id nor release waiting scripts.
        if (!aux || Text(*aux, "frameId") != targetId || !isDefault || !isDefault->boolean)
            return;
        mainContextId = Number(*context, "id");
        awaitingDocument = false;
        // The queue is emptied before running, so an action that queues again lands in a fresh
        // list rather than the one being walked.
        for (auto& action : std::exchange(waitingForDocument, {}))
            action(mainContextId);
    } else if (method == "Runtime.executionContextDestroyed") {
        // Only the main context's destruction clears the id; other contexts leave it alone.
        if (Number(params, "executionContextId") == mainContextId)
            mainContextId = 0;
    } else if (method == "Runtime.executionContextsCleared") {
        mainContextId = 0;
    } else if (method == "Page.loadEventFired") {
        // Only a load started through TryStartNavigation has an id. Any other load event raises
        // nothing, and each id is completed once.
        const auto id = std::exchange(loadingNavigation, std::nullopt);
        if (!id)
            return;
        // For example, an app response of 404 reports failure with
        // ERROR_HTTP_INVALID_SERVER_RESPONSE. A continued network request keeps the 200 set at
        // start and counts as success.
        const bool success = loadingStatus < 400;
        const auto status = success
                                ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN
                                : COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE;
        // exchange returns false only for the page's first load, so the history reset happens
        // once.
        if (std::exchange(historyStarted, true)) {
            RaiseNavigationCompleted(success, status, *id);
            return;
        }
        // A new view has no history before its first document; Chromium's target starts with an
        // about:blank entry that "back" would return to, unseen by NavigationStarting. Dropped
        // once the first document has loaded (earlier, mid-commit, Chromium refuses).
        const std::weak_ptr<PageSession> weak = weak_from_this();
        // NavigationCompleted is raised whether or not the reset succeeded, since the reply's
        // arguments are ignored.
        Send("Page.resetNavigationHistory", "{}",
             [weak, success, status, id = *id](const JsonValue*, const JsonValue*) {
                 if (const auto self = weak.lock())
                     self->RaiseNavigationCompleted(success, status, id);
             });
    } else if (method == "Runtime.bindingCalled") {
        OnBinding(params);
    } else if (method == "Inspector.targetCrashed") {
        // The document went with its render process: nothing asked of it is answered.
        mainContextId = 0;
        // awaitingDocument is cleared and the queue dropped, so no later script call waits on a
        // document that will not come.
        awaitingDocument = false;
        waitingForDocument.clear();
        // Forgetting the load means a stray load event afterwards completes nothing.
        loadingNavigation.reset();
        RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    }
}

void PageSession::OnRequestPaused(const JsonValue& params) {
    // Main-frame documents become navigations, mapped URLs are served by the app, and every other
    // request is continued unchanged.
    const std::string requestId = Text(params, "requestId");
    const std::string resourceType = Text(params, "resourceType");
    const JsonValue* request = params.Member("request");
    const std::string url = request ? Text(*request, "url") : std::string();
    // Without a request object, the method defaults to GET and the URL to empty.
    const std::string method = request ? Text(*request, "method") : std::string("GET");
    if (resourceType == "Document" && Text(params, "frameId") == targetId) {
        // networkId links the paused request to the loader id used by the other events. The paused
        // request's own id is the fallback.
        std::string loaderId = Text(params, "networkId");
        if (loaderId.empty())
            loaderId = requestId;
        Navigation& navigation = navigations[loaderId];
        navigation.pausedRequest = requestId;
        navigation.url = url;
        TryStartNavigation(loaderId);
        return;
    }
    if (runtime.Uris().IsMapped(url)) {
        // Subresources are served with no after-callback, since only documents track load status.
        ServeFromApp(requestId, url, method, ContextOf(resourceType), nullptr);
        return;
    }
    // The reply is ignored; the request goes on to the network as it was.
    Send("Fetch.continueRequest", R"({"requestId":)" + JsonQuote(requestId) + "}");
}

// Called after both requestWillBeSent and requestPaused, and it returns until both have
// contributed. The started flag keeps a repeated call from raising twice.
void PageSession::TryStartNavigation(const std::string& loaderId) {
    const auto found = navigations.find(loaderId);
    if (found == navigations.end())
        return;
    Navigation& navigation = found->second;
    // NavigationStarting needs the request held and whether a user started it.
    if (navigation.started || navigation.pausedRequest.empty() || !navigation.userGesture)
        return;
    navigation.started = true;
    // Ids come from a per-page counter, one per started navigation.
    navigation.id = nextNavigationId++;
    const std::wstring uri = Utf8ToWide(runtime.Uris().ToApp(navigation.url));
    const bool byUser = *navigation.userGesture;
    const COREWEBVIEW2_NAVIGATION_KIND kind = KindOf(navigation.type);
    // A copy is taken because erasing the entry invalidates the reference.
    const Navigation started = navigation;
    navigations.erase(found);
    // On cancel, the held request is aborted and NavigationCompleted reports OPERATION_CANCELED at
    // once. loadingNavigation stays unset, so no load event completes this id again.
    Raise("NavigationStarting", [uri, byUser, kind, started](PageSession& self) {
        auto args = ComPtr<NavigationStartingArgs>::Adopt(
            MakeComObject<NavigationStartingArgs>(uri, byUser, kind, started.id));
        for (const auto& handler : self.navigationStarting.Current())
            handler->Invoke(self.view, args.Get());
        if (args->IsCancelled()) {
            self.Send("Fetch.failRequest", R"({"errorReason":"Aborted","requestId":)" +
                                               JsonQuote(started.pausedRequest) + "}");
            self.RaiseNavigationCompleted(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED,
                                          started.id);
            return;
        }
        // Scripts asked for from here on run in the new document.
        self.awaitingDocument = true;
        self.loadingNavigation = started.id;
        // 200 is the assumed status for requests continued to the network. For app-served
        // documents it is replaced by the response's status.
        self.loadingStatus = 200;
        if (!self.runtime.Uris().IsMapped(started.url)) {
            self.Send("Fetch.continueRequest",
                      R"({"requestId":)" + JsonQuote(started.pausedRequest) + "}");
            return;
        }
        // A served document updates the status that loadEventFired reads. An unserved one clears
        // the pending state and reports CANNOT_CONNECT, since no load will follow.
        self.ServeFromApp(started.pausedRequest, started.url, "GET",
                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
                          [id = started.id, weak = self.weak_from_this()](bool served, int status) {
                              const auto page = weak.lock();
                              if (!page)
                                  return;
                              page->loadingStatus = status;
                              if (!served) {
                                  page->awaitingDocument = false;
                                  page->loadingNavigation.reset();
                                  page->RaiseNavigationCompleted(
                                      false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, id);
                              }
                          });
    });
}

void PageSession::ServeFromApp(const std::string& requestId, const std::string& url,
                               const std::string& method, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                               std::function<void(bool served, int status)> after) {
    const std::string appUri = runtime.Uris().ToApp(url);
    // A filter matches when its context is ALL or equals the request's, and its pattern matches
    // the app-side URI. For example, a filter with context IMAGE does not take a SCRIPT request.
    const bool filtered = std::any_of(filters.begin(), filters.end(), [&](const auto& filter) {
        return (filter.second == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ||
                filter.second == context) &&
               MatchesFilter(filter.first, appUri);
    });
    // Called either right away or from the Raise callback, where the page is alive. after(false,
    // 0) lets a document navigation finish as failed.
    auto fail = [this, requestId, after] {
        // A custom scheme nobody answers has nothing behind it.
        Send("Fetch.failRequest",
             R"({"errorReason":"Failed","requestId":)" + JsonQuote(requestId) + "}");
        if (after)
            after(false, 0);
    };
    // With no matching filter, no WebResourceRequested is raised and the request fails at once.
    if (!filtered)
        return fail();
    Raise("WebResourceRequested", [requestId, appUri, method, context, after,
                                   fail](PageSession& self) {
        auto args = ComPtr<WebResourceRequestedArgs>::Adopt(MakeComObject<WebResourceRequestedArgs>(
            Utf8ToWide(appUri), Utf8ToWide(method), context));
        for (const auto& handler : self.resourceRequested.Current())
            handler->Invoke(self.view, args.Get());
        // No response set by any handler, or a response that yields no fulfil parameters, fails
        // the request.
        const WebResourceResponse* response = args->Response();
        const std::optional<std::string> fulfil =
            response ? response->FulfilParams() : std::nullopt;
        if (!fulfil)
            return fail();
        self.Send("Fetch.fulfillRequest",
                  R"({"requestId":)" + JsonQuote(requestId) + "," + *fulfil + "}");
        if (after)
            after(true, response->Status());
    });
}

void PageSession::OnBinding(const JsonValue& params) {
    // Only the shim's binding called from the current main context is accepted. Calls from a
    // replaced document's context, or with no context, are dropped.
    if (Text(params, "name") != ShimBindingName ||
        Number(params, "executionContextId") != mainContextId || mainContextId == 0)
        return;
    // The payload is JSON with a kind field. Unparsable payloads and unknown kinds are ignored.
    const std::optional<JsonValue> message = ParseJson(Text(params, "payload"));
    if (!message)
        return;
    const std::string kind = Text(*message, "kind");
    if (kind == "message") {
        // The setting is checked when the message arrives, not when it is delivered.
        if (!settings->webMessageEnabled)
            return;
        const std::string json = Text(*message, "json");
        const std::optional<JsonValue> value = ParseJson(json);
        // The message is a string only if it parses to a JSON string. The decoded value becomes
        // text; otherwise text stays empty.
        const bool isString = value && value->kind == JsonValue::Kind::String;
        const std::wstring text = isString ? Utf8ToWide(value->text) : std::wstring();
        // source is captured now, so the event names the document that posted the message even if
        // another commits before delivery.
        const std::wstring from = source;
        Raise("WebMessageReceived", [json, isString, text, from](PageSession& self) {
            auto args = ComPtr<WebMessageReceivedArgs>::Adopt(
                MakeComObject<WebMessageReceivedArgs>(from, Utf8ToWide(json), isString, text));
            for (const auto& handler : self.webMessageReceived.Current())
                handler->Invoke(self.view, args.Get());
        });
    } else if (kind == "title") {
        // The shim's title goes through SetTitle, which raises only on a change.
        SetTitle(Utf8ToWide(Text(*message, "title")));
    } else if (kind == "close") {
        // The close request carries no arguments object: handlers get null.
        Raise("WindowCloseRequested", [](PageSession& self) {
            for (const auto& handler : self.closeRequested.Current())
                handler->Invoke(self.view, nullptr);
        });
    } else if (kind == "open") {
        // Opened windows are always reported as user-initiated. If no handler marks one handled,
        // it is only logged.
        const std::wstring uri = Utf8ToWide(runtime.Uris().ToApp(Text(*message, "url")));
        Raise("NewWindowRequested", [uri](PageSession& self) {
            auto args = ComPtr<NewWindowRequestedArgs>::Adopt(
                MakeComObject<NewWindowRequestedArgs>(uri, true));
            for (const auto& handler : self.newWindowRequested.Current())
                handler->Invoke(self.view, args.Get());
            if (!args->IsHandled())
                Note("NewWindowRequested was not handled: WebView2 would open a window of its own "
                     "for " +
                     WideToUtf8(uri));
        });
    } else if (kind == "key") {
        // Key actions from the page are acted on only while browser accelerator keys are enabled.
        if (settings->browserAcceleratorKeys)
            RunBrowserKey(Text(*message, "action"));
    } else if (kind == "focus-left") {
        const JsonValue* backwards = message->Member("backwards");
        // A missing or false backwards flag means NEXT. Handlers get the controller as sender,
        // unlike the other events.
        const auto reason = backwards && backwards->boolean
                                ? COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS
                                : COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT;
        Raise("MoveFocusRequested", [reason](PageSession& self) {
            auto args = ComPtr<MoveFocusRequestedArgs>::Adopt(
                MakeComObject<MoveFocusRequestedArgs>(reason));
            for (const auto& handler : self.moveFocusRequested.Current())
                handler->Invoke(self.controller, args.Get());
        });
    }
}

void PageSession::RunBrowserKey(const std::string& action) {
    // Reload is handled directly; any action other than reload, back or forward does nothing.
    if (action == "reload") {
        Reload();
        return;
    }
    // back is -1 and forward is +1.
    const int step = action == "back" ? -1 : action == "forward" ? 1 : 0;
    if (step == 0)
        return;
    const std::weak_ptr<PageSession> weak = weak_from_this();
    Send("Page.getNavigationHistory", "{}",
         [weak, step](const JsonValue* result, const JsonValue*) {
             const auto self = weak.lock();
             if (!self || !result)
                 return;
             const JsonValue* entries = result->Member("entries");
             // For example, going back at currentIndex 0 gives index -1, so nothing is navigated.
             const int index = Number(*result, "currentIndex") + step;
             if (!entries || index < 0 || index >= static_cast<int>(entries->items.size()))
                 return;
             const JsonValue& entry = entries->items[static_cast<std::size_t>(index)];
             // The entry is chosen by its protocol id, not its index.
             self->Send("Page.navigateToHistoryEntry",
                        "{\"entryId\":" + std::to_string(Number(entry, "id")) + "}");
         });
}

void PageSession::SetTitle(const std::wstring& newTitle) {
    // An untitled document is named by a default "that may or may not match the URI": here the
    // app's own URI, where Chromium shows its address.
    const std::wstring shown = newTitle.empty() ? source : newTitle;
    // An unchanged title raises nothing. A new document with an empty title shows its URI, and a
    // later empty title then stays silent.
    if (shown == title)
        return;
    title = shown;
    Raise("DocumentTitleChanged", [](PageSession& self) {
        for (const auto& handler : self.titleChanged.Current())
            handler->Invoke(self.view, nullptr);
    });
}

void PageSession::OnBrowserGone() {
    if (closed)
        return;
    // The main context is dropped and queued scripts discarded, since no reply will come for them.
    mainContextId = 0;
    waitingForDocument.clear();
    // ProcessFailed reports the browser process, not the render process, as the one that exited.
    RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    // Every view of the environment is closed for good once the event has gone out.
    Raise("the view's end", [](PageSession& self) { self.Close(); });
}

} // namespace Tarnwick::WebView2Standin
