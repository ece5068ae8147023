#pragma once

// A double of the WebView2 runtime for the window's logic, as strict as WebView2's documented
// contract (the table in README.md): callbacks one at a time from the message loop and never
// inside another, completions later, ExecuteScript's value rules, scripts for documents only
// after their completion, messages to a replaced document dropped, process failures. It draws
// nothing and runs no script: what a document does with a script is the test's ScriptResponder.
// A broken rule is recorded, fails the test, and stops the engine so that no wait hangs.

#include "engine/webview2/WebPage.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::Testing {

using Engine::Backend::NavigationKind;
using Engine::Backend::PageEvents;
using Engine::Backend::PageFailure;
using Engine::Backend::WebPage;

class WebView2Double;

// One document of a view.
struct DoubleDocument {
    int number = 0;
    std::string uri;
    // The scripts whose completion had been delivered when the document was created.
    std::vector<std::string> scripts;
    // What reached the document's window.chrome.webview 'message' listeners.
    std::vector<std::string> received;
    bool HasScriptContaining(const std::string& text) const;
};

// What a document makes of a script given to ExecuteScript.
struct ScriptOutcome {
    enum class Kind { Value, Throws, DoesNotParse, Promise };
    Kind kind = Kind::Promise;
    std::string valueJson = "null"; // Kind::Value only
    // What the script or its promise posts to the host (window.chrome.webview.postMessage).
    std::vector<std::string> posts;
};
using ScriptResponder =
    std::function<ScriptOutcome(const DoubleDocument& document, const std::string& script)>;

// One web view (a controller and its ICoreWebView2). The runtime keeps it, and what it
// recorded, after its window has let it go.
class DoubleView {
public:
    DoubleView(WebView2Double& runtime, PageEvents events);

    // What a window's page does, as WebView2 answers (the window holds a WebPage over it).
    void AddScriptOnDocumentCreated(const std::wstring& script,
                                    std::function<void(HRESULT)> completed);
    void Navigate(const std::wstring& uri);
    void ExecuteScript(const std::wstring& script,
                       std::function<void(HRESULT, const std::string&)> completed);
    void PostWebMessageAsJson(const std::wstring& json);
    void TakeFocus() { ++focusTaken; }
    void SetBounds(const RECT& bounds) { boundsSet.push_back(bounds); }
    void SetBackground(COLORREF color) { background = color; }
    void ParentWindowMoved() { ++parentMoves; }
    void Close();

    // What the document or the user does.
    void PostFromDocument(const std::string& json); // window.chrome.webview.postMessage
    // A user's click on a link, or (another kind) a reload or history key.
    void FollowLink(const std::string& uri, NavigationKind kind = NavigationKind::NewDocument);
    void NavigateByScript(const std::string& uri, NavigationKind kind);
    void OpenWindowByScript(const std::string& uri); // window.open
    void LeaveFocus(bool backwards);                 // Tab past the last control
    void CrashRenderProcess();
    void EndBrowserProcess();

    const DoubleDocument* Document() const { return document.get(); }
    bool IsClosed() const { return closed; }

    std::vector<std::wstring> navigationsAsked;
    std::vector<std::string> scriptsRun;
    std::vector<RECT> boundsSet;
    std::optional<COLORREF> background;
    int focusTaken = 0;
    int parentMoves = 0;
    int documentsMade = 0;

private:
    friend class WebView2Double;
    void StartNavigation(const std::string& uri, NavigationKind kind, bool byUser);
    void CheckThread(const char* method);
    WebView2Double& runtime;
    PageEvents events;
    DWORD thread;
    bool closed = false;
    std::vector<std::string> registered;
    std::shared_ptr<DoubleDocument> document;
};

// The runtime: created by a test on its UI thread, it makes the pages of every window from then
// on (the engine's page factory) and delivers their events.
class WebView2Double {
public:
    // `deadlineSeconds`: a test still waiting then waits for something that never comes.
    explicit WebView2Double(int deadlineSeconds = 10);
    ~WebView2Double();
    WebView2Double(const WebView2Double&) = delete;
    WebView2Double& operator=(const WebView2Double&) = delete;

    // Queues a callback into the app (an event handler or a completion), delivered from the
    // message loop when no other is on the stack. Completions that WebView2 may deliver at any
    // later time (`late`) come only once nothing else is queued: the latest order it allows.
    void Deliver(std::string name, std::function<void()> callback, bool late = false);
    // Queues what happens inside the page (a message reaching a document): no app code runs.
    void DeliverToPage(std::function<void()> work);

    // Dispatches messages at the top level until `done` holds; false when the deadline passed
    // or a rule was broken first.
    bool PumpUntil(const std::function<bool()>& done, int milliseconds = 5000);
    // Dispatches until nothing is queued (at most `milliseconds`).
    void Settle(int milliseconds = 2000);

    // A rule the app broke, with what WebView2 would have done.
    void Broken(const std::string& what);
    const std::vector<std::string>& Violations() const { return violations; }

    // The views made so far, oldest first (closed ones too).
    std::vector<DoubleView*> Views() const;
    DoubleView* LastView() const { return views.empty() ? nullptr : views.back().get(); }
    // How documents answer scripts; without one, every script is a promise that never settles.
    ScriptResponder respond;
    // Controller creation answers this (S_OK makes a view).
    HRESULT creationOutcome = S_OK;
    // Callbacks on the stack now (0 at the top-level loop) and the innermost one's name.
    int depth = 0;
    std::string running;

private:
    friend class DoubleView;
    struct Item {
        std::string name;
        std::function<void()> callback;
        bool intoApp;
    };
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    static LRESULT CALLBACK MessageHook(int code, WPARAM wParam, LPARAM lParam);
    void Wake();
    void DeliverOne();

    HWND window = nullptr;
    HHOOK hook = nullptr;
    DWORD thread;
    ULONGLONG deadline;
    bool stopped = false;
    std::deque<Item> queue;
    std::deque<Item> lateQueue;
    std::vector<std::string> violations;
    std::vector<std::shared_ptr<DoubleView>> views;
};

// The app's awaited script wrapper posts its result as {done: <id>, ...}: its id, if it is one.
std::optional<long long> AwaitedScriptId(const std::string& script);

// A responder for the app's scripts in a document with the bridge: each awaited script settles
// with `answer(body)` (a {t, v} JSON text) or, where that throws std::string, rejects with it;
// other scripts settle with nothing posted. Without the bridge the awaited script rejects
// (__tarnwickBridge is not defined), as in a real document.
ScriptResponder AnswerAwaitedScripts(std::function<std::string(const std::string& script)> answer);

} // namespace Tarnwick::Testing
