#include "WebView2Double.h"

#include "engine/Engine.h"
#include "engine/webview2/Json.h"
#include "engine/webview2/Text.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace Tarnwick::Testing {
namespace {

using Engine::Backend::JsonQuote;
using Engine::Backend::ParseJson;
using Engine::Backend::WideToUtf8;

constexpr UINT wakeMessage = WM_APP + 40;
constexpr UINT_PTR watchdogTimer = 1;
// WebView2's answer to calls on a view that has been closed (or lost its browser process).
const HRESULT closedView = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

WebView2Double* instance = nullptr;

} // namespace

// The window's page: the view, closed when the window lets it go.
class DoublePage final : public WebPage {
public:
    explicit DoublePage(std::shared_ptr<DoubleView> shown) : view(std::move(shown)) {}
    ~DoublePage() override { view->Close(); }
    DoublePage(const DoublePage&) = delete;
    DoublePage& operator=(const DoublePage&) = delete;

    void AddScriptOnDocumentCreated(const std::wstring& script,
                                    std::function<void(HRESULT)> completed) override {
        view->AddScriptOnDocumentCreated(script, std::move(completed));
    }
    void Navigate(const std::wstring& uri) override { view->Navigate(uri); }
    void ExecuteScript(const std::wstring& script,
                       std::function<void(HRESULT, const std::string&)> completed) override {
        view->ExecuteScript(script, std::move(completed));
    }
    void PostWebMessageAsJson(const std::wstring& json) override {
        view->PostWebMessageAsJson(json);
    }
    void TakeFocus() override { view->TakeFocus(); }
    void SetBounds(const RECT& bounds) override { view->SetBounds(bounds); }
    void SetBackground(COLORREF color) override { view->SetBackground(color); }
    void ParentWindowMoved() override { view->ParentWindowMoved(); }
    void Close() override { view->Close(); }

private:
    std::shared_ptr<DoubleView> view;
};

bool DoubleDocument::HasScriptContaining(const std::string& text) const {
    return std::any_of(scripts.begin(), scripts.end(), [&](const std::string& script) {
        return script.find(text) != std::string::npos;
    });
}

// The runtime.

WebView2Double::WebView2Double(int deadlineSeconds)
    : thread(::GetCurrentThreadId()),
      deadline(::GetTickCount64() + static_cast<ULONGLONG>(deadlineSeconds) * 1000) {
    instance = this;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Tarnwick.WebView2Double";
    ::RegisterClassExW(&windowClass);
    window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                               nullptr, windowClass.hInstance, nullptr);
    ::SetTimer(window, watchdogTimer, 100, nullptr);
    // Every message this thread takes from its queue passes here: one taken while a callback is
    // on the stack is a nested loop inside it.
    hook = ::SetWindowsHookExW(WH_GETMESSAGE, MessageHook, nullptr, thread);
    Engine::Backend::SetPageFactory(
        [this](HWND parent, PageEvents events,
               std::function<void(HRESULT, std::unique_ptr<WebPage>)> created) -> HRESULT {
            if (::GetCurrentThreadId() != thread)
                Broken("CreateCoreWebView2Controller called from another thread "
                       "(RPC_E_WRONG_THREAD)");
            if (!::IsWindow(parent))
                return E_INVALIDARG;
            Deliver("CreateCoreWebView2Controller completion",
                    [this, events = std::move(events), created = std::move(created)] {
                        if (FAILED(creationOutcome)) {
                            created(creationOutcome, nullptr);
                            return;
                        }
                        views.push_back(std::make_shared<DoubleView>(*this, events));
                        created(S_OK, std::make_unique<DoublePage>(views.back()));
                    });
            return S_OK;
        });
}

WebView2Double::~WebView2Double() {
    Engine::Backend::SetPageFactory(nullptr);
    if (hook)
        ::UnhookWindowsHookEx(hook);
    if (window)
        ::DestroyWindow(window);
    instance = nullptr;
}

void WebView2Double::Deliver(std::string name, std::function<void()> callback, bool late) {
    (late ? lateQueue : queue).push_back(Item{std::move(name), std::move(callback), true});
    Wake();
}

void WebView2Double::DeliverToPage(std::function<void()> work) {
    queue.push_back(Item{"", std::move(work), false});
    Wake();
}

void WebView2Double::Wake() {
    ::PostMessageW(window, wakeMessage, 0, 0);
}

void WebView2Double::DeliverOne() {
    if (stopped)
        return;
    if (depth > 0) {
        Broken("a message loop ran inside the " + running +
               " handler, and WebView2 delivers nothing to it: it would wait there for good");
        return;
    }
    std::deque<Item>& from = queue.empty() ? lateQueue : queue;
    if (from.empty())
        return;
    Item item = std::move(from.front());
    from.pop_front();
    if (item.intoApp) {
        ++depth;
        running = item.name;
    }
    try {
        item.callback();
    } catch (...) {
        Broken("an exception left the " + item.name +
               " handler; on Windows it meets the runtime's own frames and ends the program");
    }
    if (item.intoApp) {
        --depth;
        running.clear();
    }
    if (!queue.empty() || !lateQueue.empty())
        Wake();
}

LRESULT CALLBACK WebView2Double::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    if (instance && window == instance->window) {
        if (message == wakeMessage) {
            instance->DeliverOne();
            return 0;
        }
        if (message == WM_TIMER && wParam == watchdogTimer) {
            if (!instance->stopped && ::GetTickCount64() > instance->deadline)
                instance->Broken("the test was still waiting at its deadline: something waits "
                                 "for an answer that never comes (WebView2 would hang here)");
            return 0;
        }
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK WebView2Double::MessageHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0 && instance && instance->depth > 0 && !instance->stopped)
        instance->Broken("a message loop ran inside the " + instance->running +
                         " handler, and WebView2 delivers nothing to it: it would wait there "
                         "for good");
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void WebView2Double::Broken(const std::string& what) {
    if (std::find(violations.begin(), violations.end(), what) != violations.end())
        return;
    violations.push_back(what);
    ADD_FAILURE() << "WebView2 contract broken: " << what;
    // Where the real runtime would hang, the test ends: the engine stops, so every wait gives up
    // (a message wakes the one that sleeps), and nothing is delivered any more.
    stopped = true;
    Engine::Quit();
    ::PostThreadMessageW(thread, WM_NULL, 0, 0);
}

bool WebView2Double::PumpUntil(const std::function<bool()>& done, int milliseconds) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    while (!done()) {
        if (stopped || ::GetTickCount64() > end)
            return false;
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::Sleep(2);
    }
    return true;
}

void WebView2Double::Settle(int milliseconds) {
    PumpUntil([this] { return queue.empty() && lateQueue.empty(); }, milliseconds);
    // What the last deliveries queued on the UI thread's own queue runs too.
    PumpUntil([] { return false; }, 50);
}

std::vector<DoubleView*> WebView2Double::Views() const {
    std::vector<DoubleView*> made;
    for (const auto& view : views)
        made.push_back(view.get());
    return made;
}

// One view.

DoubleView::DoubleView(WebView2Double& owner, PageEvents pageEvents)
    : runtime(owner), events(std::move(pageEvents)), thread(::GetCurrentThreadId()),
      // A new view shows an empty document until it navigates.
      document(std::make_shared<DoubleDocument>()) {
    document->uri = "about:blank";
}

void DoubleView::CheckThread(const char* method) {
    if (::GetCurrentThreadId() != thread)
        runtime.Broken(std::string(method) + " called from another thread (RPC_E_WRONG_THREAD)");
}

void DoubleView::AddScriptOnDocumentCreated(const std::wstring& script,
                                            std::function<void(HRESULT)> completed) {
    CheckThread("AddScriptToExecuteOnDocumentCreated");
    if (closed) {
        completed(closedView);
        return;
    }
    // Only documents created after the completion has been delivered run the script; WebView2
    // may confirm it after work asked later, so it comes last here.
    runtime.Deliver(
        "AddScriptToExecuteOnDocumentCreated completion",
        [this, text = WideToUtf8(script), completed = std::move(completed)] {
            if (closed)
                return;
            registered.push_back(text);
            completed(S_OK);
        },
        true);
}

void DoubleView::Navigate(const std::wstring& uri) {
    CheckThread("Navigate");
    if (closed)
        return;
    navigationsAsked.push_back(uri);
    StartNavigation(WideToUtf8(uri), NavigationKind::NewDocument, false);
}

void DoubleView::StartNavigation(const std::string& uri, NavigationKind kind, bool byUser) {
    runtime.Deliver("NavigationStarting", [this, uri, kind, byUser] {
        if (closed || !events.navigationStarting || !events.navigationStarting(uri, kind, byUser))
            return;
        // Committed: a new document with the scripts confirmed so far; the old one is gone.
        auto made = std::make_shared<DoubleDocument>();
        made->number = ++documentsMade;
        made->uri = uri;
        made->scripts = registered;
        document = made;
        runtime.Deliver("NavigationCompleted", [this] {
            if (!closed && events.navigationCompleted)
                events.navigationCompleted(true);
        });
    });
}

void DoubleView::ExecuteScript(const std::wstring& script,
                               std::function<void(HRESULT, const std::string&)> completed) {
    CheckThread("ExecuteScript");
    if (closed) {
        completed(closedView, "null");
        return;
    }
    const std::string text = WideToUtf8(script);
    scriptsRun.push_back(text);
    runtime.Deliver("ExecuteScript completion", [this, text, completed = std::move(completed)] {
        if (closed)
            return;
        const std::shared_ptr<DoubleDocument> ranIn = document;
        if (!ranIn)
            return;
        const ScriptOutcome outcome =
            runtime.respond ? runtime.respond(*ranIn, text) : ScriptOutcome{};
        using Kind = ScriptOutcome::Kind;
        // The value's JSON; a script that throws or does not parse gives null, and a promise is
        // not awaited: its own JSON is an empty object.
        completed(S_OK, outcome.kind == Kind::Value     ? outcome.valueJson
                        : outcome.kind == Kind::Promise ? std::string("{}")
                                                        : std::string("null"));
        if (outcome.kind == Kind::DoesNotParse)
            return;
        for (const std::string& post : outcome.posts)
            runtime.Deliver("WebMessageReceived", [this, ranIn, post] {
                if (!closed && document == ranIn && events.webMessage)
                    events.webMessage(post);
            });
    });
}

void DoubleView::PostWebMessageAsJson(const std::wstring& json) {
    CheckThread("PostWebMessageAsJson");
    if (closed)
        return;
    const std::string text = WideToUtf8(json);
    if (!ParseJson(text)) {
        runtime.Broken("PostWebMessageAsJson given text that is no JSON (E_INVALIDARG): " + text);
        return;
    }
    // For the document of the moment: a document that replaced it never sees the message.
    runtime.DeliverToPage([this, target = document, text] {
        if (target && document == target)
            target->received.push_back(text);
    });
}

void DoubleView::Close() {
    closed = true;
    document.reset();
}

void DoubleView::PostFromDocument(const std::string& json) {
    runtime.Deliver("WebMessageReceived", [this, from = document, json] {
        if (!closed && document == from && events.webMessage)
            events.webMessage(json);
    });
}

void DoubleView::FollowLink(const std::string& uri, NavigationKind kind) {
    StartNavigation(uri, kind, true);
}

void DoubleView::NavigateByScript(const std::string& uri, NavigationKind kind) {
    StartNavigation(uri, kind, false);
}

void DoubleView::OpenWindowByScript(const std::string& uri) {
    runtime.Deliver("NewWindowRequested", [this, uri] {
        if (!closed && events.newWindowRequested)
            events.newWindowRequested(uri);
    });
}

void DoubleView::LeaveFocus(bool backwards) {
    runtime.Deliver("MoveFocusRequested", [this, backwards] {
        if (!closed && events.focusLeaving)
            events.focusLeaving(backwards);
    });
}

void DoubleView::CrashRenderProcess() {
    // WebView2 shows an error page in place of the document, which none of the view's scripts
    // reach.
    auto errorPage = std::make_shared<DoubleDocument>();
    errorPage->number = ++documentsMade;
    errorPage->uri = "chrome-error://chromewebdata/";
    document = errorPage;
    runtime.Deliver("ProcessFailed", [this] {
        if (!closed && events.processFailed)
            events.processFailed(PageFailure::RenderProcessExited);
    });
}

void DoubleView::EndBrowserProcess() {
    // Every view of the environment is closed, and each is told.
    for (const auto& view : runtime.views) {
        if (view->closed)
            continue;
        view->Close();
        runtime.Deliver("ProcessFailed", [view] {
            if (view->events.processFailed)
                view->events.processFailed(PageFailure::BrowserProcessExited);
        });
    }
}

// The app's scripts.

std::optional<long long> AwaitedScriptId(const std::string& script) {
    const std::size_t at = script.find("{done: ");
    if (at == std::string::npos)
        return std::nullopt;
    return std::stoll(script.substr(at + 7));
}

ScriptResponder AnswerAwaitedScripts(std::function<std::string(const std::string&)> answer) {
    return [answer = std::move(answer)](const DoubleDocument& document, const std::string& script) {
        ScriptOutcome outcome;
        const std::optional<long long> id = AwaitedScriptId(script);
        if (!id)
            return outcome;
        const std::string done = "{\"done\":" + std::to_string(*id);
        if (!document.HasScriptContaining("__tarnwickBridge")) {
            outcome.posts.push_back(script.find("window.__tarnwickBridge ?") != std::string::npos
                                        ? done + R"(,"value":{"t":"i","v":0}})"
                                        : done + R"(,"error":"__tarnwickBridge is not defined"})");
            return outcome;
        }
        try {
            outcome.posts.push_back(done + ",\"value\":" + answer(script) + "}");
        } catch (const std::string& error) {
            outcome.posts.push_back(done + ",\"error\":" + JsonQuote(error) + "}");
        }
        return outcome;
    };
}

} // namespace Tarnwick::Testing
