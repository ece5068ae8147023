#include "engine/webview2/WindowState.h"

#include "engine/AppResourcePath.h"
#include "engine/BridgeScript.h"
#include "engine/Engine.h"
#include "engine/webview2/EngineContext.h"
#include "engine/webview2/NestedWait.h"
#include "engine/webview2/Text.h"
#include "engine/webview2/UiThreadQueue.h"
#include "engine/webview2/ValueCodec.h"
#include "engine/webview2/WindowBackground.h"
#include "support/ErrorIds.h"
#include "support/ErrorReporter.h"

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

std::string WrappedScript(const std::string& body, const ScriptConstants& constants) {
    std::string declarations;
    for (const auto& [name, literal] : constants)
        declarations += "const " + name + " = " + literal + ";\n";
    return "(async () => {\n" + declarations + body + "\n})()";
}

// What is queued runs once the WebView2 callback that queued it has returned (UiThreadQueue.h).
void Later(const std::weak_ptr<WindowState>& weak, std::function<void(WindowState&)> work) {
    PostToUiThread([weak, work = std::move(work)] {
        if (const auto self = weak.lock())
            work(*self);
    });
}

void LaunchLater(const std::string& link) {
    PostToUiThread([link] { LaunchUri(Utf8ToNarrow(link)); });
}

// Render processes that end again this soon after a reload are not reloaded once more.
constexpr std::uint64_t reloadQuietMilliseconds = 10000;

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

PendingReply::PendingReply(std::int64_t id, std::weak_ptr<WindowState> targetState,
                           std::uint64_t askingDocument)
    : BridgeReply(std::move(targetState)), callId(id), document(askingDocument) {}

void PendingReply::Send(const std::string& replyJson) {
    // WebView2 posts to the document of the moment, which counts its own calls from 1 again.
    if (const auto state = Target().lock();
        state && state->IsOpen() && state->DocumentNumber() == document)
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
        if (const auto self = weak.lock(); self && self->page)
            self->page->SetBounds(client);
    };
    handlers.moved = [weak] {
        if (const auto self = weak.lock(); self && self->page)
            self->page->ParentWindowMoved();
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
                                                WindowBackground(), std::move(handlers));
    return state;
}

std::shared_ptr<WindowState> WindowState::Create(std::shared_ptr<ScriptCallHandler> handler,
                                                 std::optional<DialogSetup> dialog, int width,
                                                 int height) {
    auto state = CreateFrame(std::move(handler), std::move(dialog), width, height);

    // Shared with the completion, which may come after this wait gave up.
    struct Creation {
        bool done = false;
        HRESULT result = E_FAIL;
        std::unique_ptr<WebPage> page;
    };
    const auto creation = std::make_shared<Creation>();
    if (state->frame->IsOpen()) {
        creation->result =
            CurrentPageFactory()(state->frame->Handle(), state->EventsForPage(),
                                 [creation](HRESULT outcome, std::unique_ptr<WebPage> made) {
                                     creation->result = outcome;
                                     creation->page = std::move(made);
                                     creation->done = true;
                                 });
        if (SUCCEEDED(creation->result)) {
            try {
                WaitUntil([&creation] { return creation->done; });
            } catch (const std::runtime_error&) {
                creation->result = E_ABORT;
            }
        }
    }
    if (FAILED(creation->result) || !creation->page) {
        state->Fail("Tarnwick's window could not show its documents: the WebView2 controller could "
                    "not be created.\n\n" +
                    DescribeHresult(FAILED(creation->result) ? creation->result : E_POINTER));
        return state;
    }
    state->AttachPage(std::move(creation->page));
    return state;
}

PageEvents WindowState::EventsForPage() {
    const std::weak_ptr<WindowState> weak = weak_from_this();
    PageEvents events;
    events.webMessage = [weak](const std::string& json) {
        if (const auto self = weak.lock())
            self->OnWebMessage(json);
    };
    events.navigationStarting = [weak](const std::string& target, NavigationKind kind,
                                       bool userInitiated) {
        const auto self = weak.lock();
        return self && self->OnNavigationStarting(target, kind, userInitiated);
    };
    events.navigationCompleted = [weak](bool succeeded) {
        if (const auto self = weak.lock())
            self->OnNavigationCompleted(succeeded);
    };
    // No second browser window: web and mail links go to the user's programs.
    events.newWindowRequested = [](const std::string& target) {
        if (IsExternalLink(target))
            LaunchLater(target);
    };
    events.titleChanged = [weak](const std::string& title) {
        if (const auto self = weak.lock(); self && self->frame)
            self->frame->SetTitle(title.empty() ? defaultTitle : Utf8ToWide(title));
    };
    events.closeRequested = [weak] {
        if (const auto self = weak.lock(); self && self->frame)
            self->frame->RequestClose();
    };
    events.focusLeaving = [weak](bool backwards) {
        if (const auto self = weak.lock())
            self->OnFocusLeavingPage(backwards);
    };
    events.processFailed = [weak](PageFailure failure) {
        if (const auto self = weak.lock())
            self->OnProcessFailed(failure);
    };
    return events;
}

void WindowState::AttachPage(std::unique_ptr<WebPage> newPage) {
    page = std::move(newPage);
    page->SetBackground(frame->BackgroundColor());
    RECT client{};
    ::GetClientRect(frame->Handle(), &client);
    page->SetBounds(client);
    // The first document waits until WebView2 has confirmed both: only documents created after
    // the confirmation get a script.
    std::vector<std::string> scripts{BridgeScriptSource(BridgePostMessageSource())};
    if (dialog)
        scripts.emplace_back(squareFrameScript);
    scriptsBeingAdded = static_cast<int>(scripts.size());
    const std::weak_ptr<WindowState> weak = weak_from_this();
    for (const std::string& script : scripts)
        page->AddScriptOnDocumentCreated(Utf8ToWide(script), [weak](HRESULT outcome) {
            if (const auto self = weak.lock())
                self->OnScriptAdded(outcome);
        });
}

void WindowState::OnScriptAdded(HRESULT outcome) {
    if (scriptsBeingAdded <= 0)
        return;
    if (FAILED(outcome)) {
        // No document of this window can work without its bridge.
        scriptsBeingAdded = 0;
        heldNavigation.reset();
        Later(weak_from_this(), [outcome](WindowState& self) {
            self.Fail("Tarnwick's window could not prepare its documents.\n\n" +
                      DescribeHresult(outcome));
        });
        return;
    }
    if (--scriptsBeingAdded == 0 && heldNavigation && IsOpen())
        page->Navigate(Utf8ToWide(*std::exchange(heldNavigation, std::nullopt)));
}

void WindowState::Fail(const std::string& text) {
    if (isMain) {
        ReportFatalFailure(text, 1);
        Quit();
    } else if (dialog && dialog->openerReply) {
        std::exchange(dialog->openerReply, nullptr)->Reject(Utf8ToNarrow(text));
    }
    // Gone before the closing handler runs; closing the frame ends what waits for it.
    DropPage();
    if (frame && frame->IsOpen())
        frame->Close();
    frame.reset();
}

void WindowState::DropPage() {
    if (page) {
        page->Close();
        page.reset();
    }
}

WindowState::~WindowState() {
    if (page)
        page->Close();
}

void WindowState::Navigate(const std::string& target) {
    if (!IsOpen())
        return;
    uri = target;
    documentRequested = true;
    const std::string wanted = NarrowToUtf8(target);
    if (scriptsBeingAdded > 0)
        heldNavigation = wanted;
    else
        page->Navigate(Utf8ToWide(wanted));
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
    page->ExecuteScript(Utf8ToWide(script), [weak, resultId](HRESULT outcome,
                                                             const std::string& json) {
        const auto self = weak.lock();
        if (!self || !resultId)
            return;
        // The script never ran (no document), or did not parse: the wrapper's value is a
        // promise whenever it ran, so its "null" means nothing will ever answer.
        if (FAILED(outcome))
            self->FinishScript(*resultId, "The script could not run: " + DescribeHresult(outcome));
        else if (json == "null")
            self->FinishScript(*resultId, "The script could not run: it is not valid script.");
    });
}

void WindowState::FinishScript(std::int64_t id, const std::string& error) {
    if (const auto found = scriptsRunning.find(id);
        found != scriptsRunning.end() && !found->second->done) {
        found->second->error = error;
        found->second->done = true;
    }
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
    std::optional<JsonValue> message = ParseJson(json);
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
    // Answering may wait for the page (a script call, a dialogue, a chooser): after this event.
    Later(weak_from_this(), [message = std::move(*message), from = documentNumber](
                                WindowState& self) { self.AnswerCall(message, from); });
}

void WindowState::AnswerCall(const JsonValue& message, std::uint64_t fromDocument) {
    // Closed meanwhile: nobody is left to answer.
    if (!IsOpen())
        return;
    // Keep the state alive and counted while the call runs; nested waits may run other calls.
    const std::shared_ptr<WindowState> keep = shared_from_this();
    auto reply = std::make_unique<PendingReply>(
        static_cast<std::int64_t>(message.Member("call")->number), keep, fromDocument);
    const JsonValue* body = message.Member("message");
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
        ++documentNumber;
        // A new document: what was asked of the old one gets no answer any more.
        FailRunningScripts("The document has changed while native code was waiting for it.");
        return true;
    }
    // The view never leaves this://app/; web and mail links belong to the user's own programs.
    if (!browsing && IsExternalLink(target))
        LaunchLater(target);
    return false;
}

void WindowState::OnNavigationCompleted(bool succeeded) {
    if (succeeded && failureToReport)
        Later(weak_from_this(),
              [text = *std::exchange(failureToReport, std::nullopt)](WindowState&) {
                  ReportError(ErrorId::WindowPageFailed, text);
              });
}

void WindowState::OnFocusLeavingPage(bool backwards) {
    Later(weak_from_this(), [backwards](WindowState& self) {
        if (!self.IsOpen())
            return;
        self.page->TakeFocus();
        self.PostScript(backwards ? "window.__tarnwickBridge.focusEdge(true);"
                                  : "window.__tarnwickBridge.focusEdge(false);",
                        {});
    });
}

void WindowState::OnProcessFailed(PageFailure failure) {
    // The document that was asked is gone with its process: nothing will answer, and nothing
    // reaches it any more.
    ++documentNumber;
    FailRunningScripts("The window's page has stopped while native code was waiting for it.");
    // Without its browser process the view is closed for good, whatever runs later.
    if (failure == PageFailure::BrowserProcessExited)
        DropPage();
    Later(weak_from_this(), [failure](WindowState& self) { self.RecoverFrom(failure); });
}

void WindowState::RecoverFrom(PageFailure failure) {
    if (failure == PageFailure::BrowserProcessExited) {
        // Every view of the environment has gone with it; the window cannot be shown again.
        static bool reported = false;
        if (!std::exchange(reported, true)) {
            ReportFatalFailure("The Microsoft Edge WebView2 Runtime that draws Tarnwick's window "
                               "has stopped unexpectedly, so Tarnwick ends. A series that was "
                               "running has ended; the snapshots it took are kept.",
                               1);
            Quit();
        }
        return;
    }
    if (!IsOpen())
        return;
    const std::string text =
        std::string("Tarnwick's ") + (isMain ? "window" : "dialogue") +
        " stopped drawing: the process that shows its document ended unexpectedly. " +
        (isMain ? "The window was shown again; a series that was running has ended (the "
                  "snapshots it took are kept)."
                : "The dialogue was closed.");
    // A dialogue's document may have been in the middle of its work: loaded again it would start
    // it over, so it closes (its opener gets no value) and the report is shown by the main window.
    const std::uint64_t now = ::GetTickCount64();
    const bool failingAgain =
        lastRenderFailureTick && now - *lastRenderFailureTick < reloadQuietMilliseconds;
    lastRenderFailureTick = now;
    if (!isMain || failingAgain) {
        if (!isMain)
            CloseWithValue(std::nullopt);
        ReportError(ErrorId::WindowPageFailed, text);
        return;
    }
    // The document is loaded again as a new one and told of once it stands.
    failureToReport = text;
    Navigate(uri);
}

void WindowState::Destroyed() {
    DropPage();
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
