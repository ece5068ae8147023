#include "engine/webview2/WindowState.h"

#include "engine/AppResourcePath.h"
#include "engine/BridgeScript.h"
#include "engine/Engine.h"
#include "engine/webview2/ComCallback.h"
#include "engine/webview2/ContextMenu.h"
#include "engine/webview2/EngineContext.h"
#include "engine/webview2/NestedWait.h"
#include "engine/webview2/ResourceLookup.h"
#include "engine/webview2/Text.h"
#include "engine/webview2/ValueCodec.h"

#include <shlwapi.h>
#include <stdexcept>
#include <string_view>

namespace Tarnwick::Engine::Backend {
namespace {

constexpr const wchar_t* defaultTitle = L"Tarnwick";
constexpr int mainMinimumWidth = 490;
constexpr int mainMinimumHeight = 470;
// Windows' windows are square: a dialogue's document draws its frame so (the root is there only
// once the document is parsed).
constexpr const char* squareFrameScript = R"JS((() => {
    const mark = () => { document.documentElement.dataset.windowFrame = 'square'; };
    if (document.readyState === 'loading')
        document.addEventListener('DOMContentLoaded', mark, {once: true});
    else
        mark();
})();)JS";

bool IsExternalLink(std::string_view uri) {
    const std::size_t colon = uri.find(':');
    std::string scheme(uri.substr(0, colon == std::string_view::npos ? 0 : colon));
    for (char& c : scheme)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// A COM string result as UTF-8, freed.
std::string TakeString(LPWSTR text) {
    if (!text)
        return std::string();
    std::string result = WideToUtf8(text);
    ::CoTaskMemFree(text);
    return result;
}

std::string WrappedScript(const std::string& body, const ScriptConstants& constants) {
    std::string declarations;
    for (const auto& [name, literal] : constants)
        declarations += "const " + name + " = " + literal + ";\n";
    return "(async () => {\n" + declarations + body + "\n})()";
}

// Answers a this://app/ request from the bundle; everything else the filter lets through
// answers 404, so nothing on disk or network is served in its place.
void ServeAppResource(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    LPWSTR requested = nullptr;
    if (FAILED(args->get_Request(request.Put())) || FAILED(request->get_Uri(&requested)))
        return;
    const std::optional<std::string> path = ResourcePathFor(TakeString(requested), BundlePrefix());
    const std::optional<AppResource> found = path ? FindAppResource(*path) : std::nullopt;
    ComPtr<IStream> content;
    if (found)
        content = ComPtr<IStream>::Adopt(
            ::SHCreateMemStream(reinterpret_cast<const BYTE*>(found->content.data()),
                                static_cast<UINT>(found->content.size())));
    const std::wstring headers =
        found ? L"Content-Type: " + Utf8ToWide(found->contentType) : L"Content-Type: text/plain";
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (SUCCEEDED(Environment()->CreateWebResourceResponse(content.Get(), found ? 200 : 404,
                                                           found ? L"OK" : L"Not Found",
                                                           headers.c_str(), response.Put())))
        args->put_Response(response.Get());
}

} // namespace

std::string BridgePostMessageSource() {
    return R"JS(((pending, next) => {
    window.chrome.webview.addEventListener('message', (e) => {
        const resolve = e.data && pending.get(e.data.reply);
        if (resolve) { pending.delete(e.data.reply); resolve(e.data.text); }
    });
    return (message) => new Promise((resolve) => {
        const call = next++;
        pending.set(call, resolve);
        window.chrome.webview.postMessage({call, message});
    });
})(new Map(), 1))JS";
}

PendingReply::PendingReply(std::int64_t id, std::weak_ptr<WindowState> targetState)
    : callId(id), target(std::move(targetState)) {}

PendingReply::~PendingReply() {
    if (!sent)
        Send(ValueReply(Value(), nullptr));
}

void PendingReply::Resolve(const Value& value) {
    Send(ValueReply(value, target.lock().get()));
}

void PendingReply::ResolveData(const std::optional<std::string>& json) {
    Send(DataReply(json));
}

void PendingReply::Reject(const std::string& message) {
    Send(ErrorReply(message));
}

void PendingReply::RejectAsMissing() {
    Send(MissingReply());
}

void PendingReply::Send(const std::string& replyJson) {
    if (sent)
        return;
    sent = true;
    if (const auto state = target.lock(); state && state->IsOpen())
        state->PostJson("{\"reply\":" + std::to_string(callId) +
                        ",\"text\":" + JsonQuote(replyJson) + "}");
}

std::shared_ptr<WindowState> WindowState::CreateFrame(std::shared_ptr<ScriptCallHandler> handler,
                                                      std::optional<DialogSetup> dialog, int width,
                                                      int height) {
    auto state = std::make_shared<WindowState>();
    state->handler = std::move(handler);
    state->isMain = !dialog;
    const std::shared_ptr<WindowState> opener = dialog ? dialog->opener.lock() : nullptr;
    if (dialog)
        state->dialog.emplace(std::move(*dialog));

    const std::weak_ptr<WindowState> weak = state;
    HostWindow::Handlers handlers;
    handlers.resized = [weak](const RECT& client) {
        if (const auto self = weak.lock(); self && self->controller)
            self->controller->put_Bounds(client);
    };
    handlers.destroyed = [weak] {
        if (const auto self = weak.lock())
            self->Destroyed();
    };
    handlers.busy = [weak] {
        const auto self = weak.lock();
        return self && self->callsInProgress > 0;
    };
    handlers.focused = [weak] {
        if (const auto self = weak.lock(); self && self->page)
            self->page->TakeFocus();
    };
    handlers.closeAsked = [weak] {
        const auto self = weak.lock();
        return self && self->HandCloseRequestToDocument();
    };
    const HWND ownerWindow = opener && opener->frame ? opener->frame->Handle() : nullptr;
    state->frame = std::make_unique<HostWindow>(width, height, state->isMain ? mainMinimumWidth : 0,
                                                state->isMain ? mainMinimumHeight : 0, ownerWindow,
                                                std::move(handlers));
    return state;
}

std::shared_ptr<WindowState> WindowState::Create(std::shared_ptr<ScriptCallHandler> handler,
                                                 std::optional<DialogSetup> dialog, int width,
                                                 int height) {
    auto state = CreateFrame(std::move(handler), std::move(dialog), width, height);

    // Shared with the completion handler, which may come after this wait gave up.
    struct Creation {
        bool done = false;
        HRESULT result = E_FAIL;
        ComPtr<ICoreWebView2Controller> controller;
    };
    const auto creation = std::make_shared<Creation>();
    if (state->frame->IsOpen() && Environment()) {
        const auto completed =
            ComCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                        ICoreWebView2Controller*>::
                Make(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                     [creation](HRESULT outcome, ICoreWebView2Controller* controller) {
                         creation->result = outcome;
                         creation->controller = ComPtr<ICoreWebView2Controller>::Retain(controller);
                         creation->done = true;
                         return S_OK;
                     });
        creation->result =
            Environment()->CreateCoreWebView2Controller(state->frame->Handle(), completed.Get());
        if (SUCCEEDED(creation->result)) {
            try {
                WaitUntil([&creation] { return creation->done; });
            } catch (const std::runtime_error&) {
                creation->result = E_ABORT;
            }
        }
    }
    const HRESULT result = creation->result;
    if (!state->AttachController(result, creation->controller.Get())) {
        const std::string text = "Tarnwick's window could not show its documents: the WebView2 "
                                 "controller could not be created.\n\n" +
                                 DescribeHresult(result);
        if (state->isMain) {
            ReportFatalFailure(text, 1);
            Quit();
        } else if (state->dialog && state->dialog->openerReply) {
            std::exchange(state->dialog->openerReply, nullptr)->Reject(Utf8ToNarrow(text));
        }
        state->frame.reset();
    }
    return state;
}

bool WindowState::AttachController(HRESULT result, ICoreWebView2Controller* created) {
    if (FAILED(result) || !created)
        return false;
    controller = ComPtr<ICoreWebView2Controller>::Retain(created);
    ComPtr<ICoreWebView2> view;
    if (FAILED(controller->get_CoreWebView2(view.Put())) || !view)
        return false;
    const std::weak_ptr<WindowState> weak = weak_from_this();

    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(view->get_Settings(settings.Put()))) {
        settings->put_AreDevToolsEnabled(FALSE);
        settings->put_IsStatusBarEnabled(FALSE);
        settings->put_IsZoomControlEnabled(FALSE);
        // A window of forms, not a browser: F5 or Ctrl+R must not reload the document (and lose
        // the form), Ctrl+P print it, and so on. Editing keys stay.
        if (const auto keys = settings.As<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
            keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
        // A runtime without the menu event: no engine menu at all rather than a browser's.
        if (!view.As<ICoreWebView2_11>(IID_ICoreWebView2_11))
            settings->put_AreDefaultContextMenusEnabled(FALSE);
    }
    KeepTheBrowserOut(view);
    EventRegistrationToken token{};
    view->add_WebMessageReceived(
        ComCallback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                    ICoreWebView2WebMessageReceivedEventArgs*>::
            Make(IID_ICoreWebView2WebMessageReceivedEventHandler,
                 [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                     LPWSTR json = nullptr;
                     if (const auto self = weak.lock();
                         self && SUCCEEDED(args->get_WebMessageAsJson(&json)))
                         self->OnWebMessage(TakeString(json));
                     return S_OK;
                 })
                .Get(),
        &token);
    view->add_NewWindowRequested(
        ComCallback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                    ICoreWebView2NewWindowRequestedEventArgs*>::
            Make(IID_ICoreWebView2NewWindowRequestedEventHandler,
                 [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                     // No second browser window: web and mail links go to the user's programs.
                     LPWSTR target = nullptr;
                     if (SUCCEEDED(args->get_Uri(&target)))
                         if (const std::string link = TakeString(target); IsExternalLink(link))
                             LaunchUri(Utf8ToNarrow(link));
                     args->put_Handled(TRUE);
                     return S_OK;
                 })
                .Get(),
        &token);
    view->AddWebResourceRequestedFilter(L"this://app/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    view->add_WebResourceRequested(
        ComCallback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                    ICoreWebView2WebResourceRequestedEventArgs*>::
            Make(IID_ICoreWebView2WebResourceRequestedEventHandler,
                 [](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                     ServeAppResource(args);
                     return S_OK;
                 })
                .Get(),
        &token);
    view->add_DocumentTitleChanged(
        ComCallback<ICoreWebView2DocumentTitleChangedEventHandler, ICoreWebView2*, IUnknown*>::Make(
            IID_ICoreWebView2DocumentTitleChangedEventHandler,
            [weak](ICoreWebView2* sender, IUnknown*) {
                LPWSTR title = nullptr;
                const auto self = weak.lock();
                if (self && self->frame && SUCCEEDED(sender->get_DocumentTitle(&title))) {
                    const std::wstring text = title ? title : L"";
                    ::CoTaskMemFree(title);
                    self->frame->SetTitle(text.empty() ? defaultTitle : text);
                }
                return S_OK;
            })
            .Get(),
        &token);
    view->add_WindowCloseRequested(
        ComCallback<ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2*, IUnknown*>::Make(
            IID_ICoreWebView2WindowCloseRequestedEventHandler,
            [weak](ICoreWebView2*, IUnknown*) {
                if (const auto self = weak.lock(); self && self->frame)
                    self->frame->RequestClose();
                return S_OK;
            })
            .Get(),
        &token);
    AttachPage(MakeWebView2Page(view, controller));

    RECT client{};
    ::GetClientRect(frame->Handle(), &client);
    controller->put_Bounds(client);
    controller->put_IsVisible(TRUE);
    return true;
}

void WindowState::KeepTheBrowserOut(const ComPtr<ICoreWebView2>& view) {
    const std::weak_ptr<WindowState> weak = weak_from_this();
    EventRegistrationToken token{};
    view->add_NavigationStarting(
        ComCallback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                    ICoreWebView2NavigationStartingEventArgs*>::
            Make(IID_ICoreWebView2NavigationStartingEventHandler,
                 [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                     LPWSTR target = nullptr;
                     BOOL byUser = FALSE;
                     args->get_IsUserInitiated(&byUser);
                     // A runtime that cannot tell the kind has no other to report.
                     auto kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
                     if (const auto described =
                             ComPtr<ICoreWebView2NavigationStartingEventArgs>::Retain(args)
                                 .As<ICoreWebView2NavigationStartingEventArgs3>(
                                     IID_ICoreWebView2NavigationStartingEventArgs3))
                         described->get_NavigationKind(&kind);
                     const NavigationKind how =
                         kind == COREWEBVIEW2_NAVIGATION_KIND_RELOAD ? NavigationKind::Reload
                         : kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD
                             ? NavigationKind::BackOrForward
                             : NavigationKind::NewDocument;
                     const auto self = weak.lock();
                     if (!self || FAILED(args->get_Uri(&target)) ||
                         !self->OnNavigationStarting(TakeString(target), how, byUser != FALSE))
                         args->put_Cancel(TRUE);
                     return S_OK;
                 })
                .Get(),
        &token);
    if (const auto menus = view.As<ICoreWebView2_11>(IID_ICoreWebView2_11))
        menus->add_ContextMenuRequested(
            ComCallback<ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2*,
                        ICoreWebView2ContextMenuRequestedEventArgs*>::
                Make(IID_ICoreWebView2ContextMenuRequestedEventHandler,
                     [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                         KeepOnlyEditingEntries(args);
                         return S_OK;
                     })
                    .Get(),
            &token);
    controller->add_MoveFocusRequested(
        ComCallback<ICoreWebView2MoveFocusRequestedEventHandler, ICoreWebView2Controller*,
                    ICoreWebView2MoveFocusRequestedEventArgs*>::
            Make(IID_ICoreWebView2MoveFocusRequestedEventHandler,
                 [weak](ICoreWebView2Controller*, ICoreWebView2MoveFocusRequestedEventArgs* args) {
                     auto reason = COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT;
                     args->get_Reason(&reason);
                     args->put_Handled(TRUE);
                     if (const auto self = weak.lock())
                         self->OnFocusLeavingPage(reason ==
                                                  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS);
                     return S_OK;
                 })
                .Get(),
        &token);
}

void WindowState::AttachPage(std::unique_ptr<WebPage> newPage) {
    page = std::move(newPage);
    page->AddScriptOnDocumentCreated(Utf8ToWide(BridgeScriptSource(BridgePostMessageSource())));
    if (dialog)
        page->AddScriptOnDocumentCreated(Utf8ToWide(squareFrameScript));
}

WindowState::~WindowState() {
    if (controller)
        controller->Close();
}

void WindowState::Navigate(const std::string& target) {
    if (!IsOpen())
        return;
    uri = target;
    documentRequested = true;
    page->Navigate(Utf8ToWide(NarrowToUtf8(target)));
}

void WindowState::PostJson(const std::string& json) {
    if (IsOpen())
        page->PostWebMessageAsJson(Utf8ToWide(json));
}

void WindowState::ExecuteScript(const std::string& body, const ScriptConstants& constants,
                                std::optional<std::int64_t> resultId) {
    std::string script = WrappedScript(body, constants);
    if (resultId) {
        const std::string id = std::to_string(*resultId);
        script += ".then((v) => window.chrome.webview.postMessage({done: " + id +
                  ", value: v}), (e) => window.chrome.webview.postMessage({done: " + id +
                  ", error: String(e && e.message !== undefined ? e.message : e)}));";
    } else {
        script += ".catch(() => {});";
    }
    const std::weak_ptr<WindowState> weak = weak_from_this();
    page->ExecuteScript(Utf8ToWide(script), [weak, resultId](HRESULT outcome) {
        // The script never ran (no document): its waiter must not wait for good.
        const auto self = weak.lock();
        if (!self || !resultId)
            return;
        if (const auto found = self->scriptsRunning.find(*resultId);
            found != self->scriptsRunning.end()) {
            found->second->error = "The script could not run: " + DescribeHresult(outcome);
            found->second->done = true;
        }
    });
}

JsonValue WindowState::CallScript(const std::string& body, const ScriptConstants& constants) {
    if (HasStopped())
        throw std::runtime_error("The window has closed while native code was waiting for it.");
    if (!IsOpen())
        throw std::runtime_error("The window has closed.");
    const std::int64_t id = nextScriptId++;
    const auto result = std::make_shared<ScriptResult>();
    scriptsRunning[id] = result;
    // Whatever ends the wait, the entry goes.
    struct Forget {
        WindowState& state;
        std::int64_t id;
        ~Forget() { state.scriptsRunning.erase(id); }
    } forget{*this, id};
    const std::shared_ptr<WindowState> keep = shared_from_this();
    ExecuteScript(body, constants, id);
    WaitUntil([&] { return result->done || !IsOpen(); });
    if (!result->done)
        throw std::runtime_error("The window has closed while native code was waiting for it.");
    if (!result->error.empty())
        throw std::runtime_error(Utf8ToNarrow(result->error));
    return result->value.value_or(JsonValue{});
}

void WindowState::PostScript(const std::string& body, const ScriptConstants& constants) {
    if (IsOpen())
        ExecuteScript(body, constants, std::nullopt);
}

void WindowState::FailRunningScripts(const std::string& reason) {
    for (auto& [id, result] : scriptsRunning) {
        if (!result->done) {
            result->error = reason;
            result->done = true;
        }
    }
}

void WindowState::OnWebMessage(const std::string& json) {
    const std::optional<JsonValue> message = ParseJson(json);
    if (!message || message->kind != JsonValue::Kind::Object)
        return;
    if (const JsonValue* done = message->Member("done")) {
        const auto found = scriptsRunning.find(static_cast<std::int64_t>(done->number));
        if (found == scriptsRunning.end())
            return;
        if (const JsonValue* error = message->Member("error"))
            found->second->error = error->text.empty() ? "The script failed." : error->text;
        else if (const JsonValue* value = message->Member("value"))
            found->second->value = *value;
        found->second->done = true;
        return;
    }
    const JsonValue* call = message->Member("call");
    if (!call || call->kind != JsonValue::Kind::Number)
        return;
    // Keep the state alive and counted while the call runs; nested waits may run other calls.
    const std::shared_ptr<WindowState> keep = shared_from_this();
    auto reply = std::make_unique<PendingReply>(static_cast<std::int64_t>(call->number), keep);
    const JsonValue* body = message->Member("message");
    const JsonValue* name = body ? body->Member("name") : nullptr;
    if (!name || name->kind != JsonValue::Kind::String) {
        reply->Reject("A malformed message reached native code.");
        return;
    }
    const std::vector<Value> arguments = DecodeValues(body->Member("args"), keep);
    ++callsInProgress;
    AnswerScriptCall(*this, handler.get(), name->text, arguments, std::move(reply));
    --callsInProgress;
}

bool WindowState::OnNavigationStarting(const std::string& target, NavigationKind kind,
                                       bool userInitiated) {
    // A reload or a step back (whoever asks) would throw the page's state away.
    const bool browsing = kind != NavigationKind::NewDocument;
    const bool wanted = !browsing && (userInitiated || documentRequested);
    if (wanted && IsServedUri(target)) {
        documentRequested = false;
        // A new document: what was asked of the old one gets no answer any more.
        FailRunningScripts("The document has changed while native code was waiting for it.");
        return true;
    }
    // The view never leaves this://app/; web and mail links belong to the user's own programs.
    if (!browsing && IsExternalLink(target))
        LaunchUri(Utf8ToNarrow(target));
    return false;
}

void WindowState::OnFocusLeavingPage(bool backwards) {
    if (!IsOpen())
        return;
    page->TakeFocus();
    PostScript(backwards ? "window.__tarnwickBridge.focusEdge(true);"
                         : "window.__tarnwickBridge.focusEdge(false);",
               {});
}

void WindowState::Destroyed() {
    if (controller) {
        controller->Close();
        controller.Reset();
    }
    page.reset();
    FailRunningScripts("The window has closed while native code was waiting for it.");
    if (openDialog && Access::StateOf(*openDialog)->IsOpen())
        Access::StateOf(*openDialog)->frame->Close();
    if (dialog) {
        if (const auto opener = dialog->opener.lock(); opener && opener->openDialog == owner) {
            opener->openDialog = nullptr;
            // The keyboard goes back to the opener's document, where its focused control waits.
            if (opener->IsOpen())
                opener->page->TakeFocus();
        }
        if (dialog->openerReply)
            std::exchange(dialog->openerReply, nullptr)->ResolveData(closeValueJson);
    }
    if (isMain)
        Quit();
}

bool WindowState::HandCloseRequestToDocument() {
    WindowState* asking = nullptr;
    for (WindowState* state = this; state && state->IsOpen();
         state = state->openDialog ? Access::StateOf(*state->openDialog).get() : nullptr) {
        if (state->asksBeforeClose)
            asking = state;
    }
    if (!asking)
        return false;
    asking->PostScript("window.__tarnwickBridge.closeRequested();", {});
    return true;
}

void WindowState::PreventClose(bool prevent) {
    if (frame)
        frame->PreventClose(prevent);
}

} // namespace Tarnwick::Engine::Backend
