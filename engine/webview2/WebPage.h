#pragma once

#include "engine/webview2/WebView2Api.h"

#include <functional>
#include <memory>
#include <string>

namespace Tarnwick::Engine::Backend {

// How a navigation came about, as the page reports it.
enum class NavigationKind { NewDocument, Reload, BackOrForward };

// Which of the page's processes ended. A render process that ended takes the document with it
// (the view shows an error page and can load a document again); a browser process that ended
// takes the whole view, and every other view of the environment, with it.
enum class PageFailure { RenderProcessExited, BrowserProcessExited };

// What a page reports. WebView2 calls each from the message loop, one at a time, and delivers
// nothing else while one runs: none of them may wait for the page (a nested loop inside one
// would wait for good), so what needs a wait is queued to run after it.
struct PageEvents {
    // window.chrome.webview.postMessage's argument as JSON.
    std::function<void(const std::string& json)> webMessage;
    // Whether the navigation may go ahead.
    std::function<bool(const std::string& uri, NavigationKind kind, bool userInitiated)>
        navigationStarting;
    // A document finished loading (or failed to).
    std::function<void(bool succeeded)> navigationCompleted;
    // window.open or a link to a new window; never a second window of the engine's own.
    std::function<void(const std::string& uri)> newWindowRequested;
    std::function<void(const std::string& title)> titleChanged;
    // The document called window.close().
    std::function<void()> closeRequested;
    // The focus leaves the view past its last control (or its first, backwards).
    std::function<void(bool backwards)> focusLeaving;
    std::function<void(PageFailure failure)> processFailed;
};

// The operations of a web view that a window's logic drives: WebView2's ICoreWebView2 and its
// controller behind it (MakeWebView2Page), a double that enforces WebView2's documented
// contract in the tests. Completions come back like events: later, from the message loop.
class WebPage {
public:
    virtual ~WebPage() = default;
    // The script runs in every document created after `completed` has been called.
    virtual void AddScriptOnDocumentCreated(const std::wstring& script,
                                            std::function<void(HRESULT)> completed) = 0;
    virtual void Navigate(const std::wstring& uri) = 0;
    // Runs `script` in the document; `completed` gets the HRESULT and the JSON of the script's
    // value ("null" when it threw or does not parse; "{}" for a promise, which is not awaited).
    virtual void ExecuteScript(const std::wstring& script,
                               std::function<void(HRESULT, const std::string& json)> completed) = 0;
    virtual void PostWebMessageAsJson(const std::wstring& json) = 0;
    // Gives the keyboard focus to the view (where the document's focused control has it).
    virtual void TakeFocus() = 0;
    virtual void SetBounds(const RECT& bounds) = 0;
    // What shows where the document has drawn nothing yet.
    virtual void SetBackground(COLORREF color) = 0;
    // The host window moved: pop-ups the view places itself (a text field's menu, the IME's
    // candidates, the focus rectangles of a screen reader) follow.
    virtual void ParentWindowMoved() = 0;
    // Ends the view and its document.
    virtual void Close() = 0;
};

// Makes a page for the window `parent` and calls `created` later (from the message loop) with
// the outcome. The returned HRESULT says whether the request was taken at all.
using PageFactory =
    std::function<HRESULT(HWND parent, PageEvents events,
                          std::function<void(HRESULT, std::unique_ptr<WebPage>)> created)>;

// The factory windows use: WebView2 controllers of the engine's environment, unless a test has
// put its own in place.
const PageFactory& CurrentPageFactory();
void SetPageFactory(PageFactory factory);

} // namespace Tarnwick::Engine::Backend
