#pragma once

#include "engine/BridgeReply.h"
#include "engine/ScriptCall.h"
#include "engine/Window.h"
#include "engine/webview2/HostWindow.h"
#include "engine/webview2/Json.h"
#include "engine/webview2/WebPage.h"
#include "engine/webview2/WebView2Api.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Engine::Backend {

class WindowState;

// A script message's answer, posted back to the document as {"reply": id, "text": reply JSON}.
class PendingReply final : public BridgeReply {
public:
    // `document`: the number of the document that asked (WindowState::DocumentNumber); a reply
    // is dropped once another document has replaced it.
    PendingReply(std::int64_t callId, std::weak_ptr<WindowState> target, std::uint64_t document);
    ~PendingReply() override { ResolveIfUnanswered(); }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

private:
    void Send(const std::string& replyJson) override;
    std::int64_t callId;
    std::uint64_t document;
};

// Named constants a script body reads, each a JSON literal (e.g. {"op", "\"root\""}).
using ScriptConstants = std::vector<std::pair<std::string, std::string>>;

// Everything behind one Window: its Win32 frame, its page (null once closed), the app's
// script-call handler, the synchronous calls into the page under way, and for a dialogue its
// opener, parameters and pending answer. It answers the engine's services for its document.
//
// What the page reports arrives inside a WebView2 callback, where WebView2 delivers nothing else
// until it returns: each event is only recorded there, and whatever may wait for the page (a
// script call's answer, a dialogue, the folder chooser, the system's move loop, a report) is
// queued to the UI thread's queue, which runs it once the callback has returned.
class WindowState : public WindowServiceHost, public std::enable_shared_from_this<WindowState> {
public:
    struct DialogSetup {
        std::weak_ptr<WindowState> opener;
        std::optional<std::string> parametersJson;
        std::unique_ptr<ScriptReply> openerReply;
    };

    // Creates the frame and its page (from CurrentPageFactory, waiting for it). A dialogue is
    // modal over its opener. When the page cannot be made the state is closed; for the main
    // window that is fatal (reported, and the main loop ends with a failure code). Never called
    // inside a WebView2 callback.
    static std::shared_ptr<WindowState> Create(std::shared_ptr<ScriptCallHandler> handler,
                                               std::optional<DialogSetup> dialog, int width,
                                               int height);
    WindowState() = default;
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;
    ~WindowState() override;

    std::unique_ptr<HostWindow> frame;
    std::unique_ptr<WebPage> page;
    std::shared_ptr<ScriptCallHandler> handler;
    bool isMain = false;
    Window* owner = nullptr;
    std::string uri;

    std::optional<DialogSetup> dialog;
    std::optional<std::string> closeValueJson;
    Window* openDialog = nullptr;

    // Script messages of this view being answered right now (nested waits may stack them).
    int callsInProgress = 0;

    // Loads `target`, once the scripts every document gets are in place.
    void Navigate(const std::string& target);
    // Runs `body` as an async function in the document with `constants` and waits for its
    // result, an encoded {t, v} value; a returned promise is awaited. Throws std::runtime_error
    // with the script's error text, when the script does not parse, when the window closes, its
    // document is replaced or its page fails meanwhile, and when the engine stops.
    JsonValue CallScript(const std::string& body, const ScriptConstants& constants);
    // The same without waiting; the result is dropped.
    void PostScript(const std::string& body, const ScriptConstants& constants);
    // Sends one message to the document's bridge.
    void PostJson(const std::string& json);
    // Counts the documents the page has shown: each new one counts its calls from 1 again.
    std::uint64_t DocumentNumber() const { return documentNumber; }

    // What the page reports (PageEvents); public for the tests.
    void OnWebMessage(const std::string& json);
    // Whether a navigation to `target` may go ahead: the document Navigate asked for and the
    // app's documents a user's link leads to, never a reload or a step through the history,
    // never anything outside this://app/ (links to the web or mail go to LaunchUri).
    bool OnNavigationStarting(const std::string& target, NavigationKind kind, bool userInitiated);
    void OnNavigationCompleted(bool succeeded);
    // The view hands the keyboard focus out past its first (backwards) or last control: the
    // window has nothing else to give it to, so it comes round inside the document.
    void OnFocusLeavingPage(bool backwards);
    void OnProcessFailed(PageFailure failure);

    // The engine's services.
    bool IsOpen() const override { return page && frame && frame->IsOpen(); }
    void CloseWithValue(std::optional<std::string> valueJson) override;
    void MinimizeWindow() override;
    void ToggleMaximizeWindow() override;
    void BeginMove(int x, int y) override;
    void BeginResize(const std::string& edge, int x, int y) override;
    void SelectFolder(const std::string& caption, const std::string& start,
                      std::unique_ptr<ScriptReply> reply) override;
    bool FileExists(const std::string& path) override;
    void OpenDialog(const std::string& url, std::optional<std::string> parametersJson, int width,
                    int height, std::unique_ptr<ScriptReply> reply) override;
    std::optional<std::string> DialogParameters() const override;
    void PreventClose(bool prevent) override;
    void AskBeforeClose(bool ask) override { asksBeforeClose = ask; }
    void SetModal(bool modal) override;
    bool CopyText(const std::string& text) override;

    // A user asked to close this window: the deepest open window, from this one through its open
    // dialogues, whose document asks before a close gets the request. False when none asks.
    bool HandCloseRequestToDocument();

private:
    struct ScriptResult {
        bool done = false;
        std::optional<JsonValue> value;
        std::string error;
    };
    bool asksBeforeClose = false;
    // Navigate has asked for a document that has not started loading yet.
    bool documentRequested = false;
    // Scripts for every document whose completion has not come yet, and the document that waits
    // for them.
    int scriptsBeingAdded = 0;
    std::optional<std::string> heldNavigation;
    // A render process failure reloaded the document; told once it has loaded again.
    std::optional<std::string> failureToReport;
    std::optional<std::uint64_t> lastRenderFailureTick;
    std::uint64_t documentNumber = 0;
    std::int64_t nextScriptId = 1;
    std::map<std::int64_t, std::shared_ptr<ScriptResult>> scriptsRunning;

    static std::shared_ptr<WindowState> CreateFrame(std::shared_ptr<ScriptCallHandler> handler,
                                                    std::optional<DialogSetup> dialog, int width,
                                                    int height);
    PageEvents EventsForPage();
    void AttachPage(std::unique_ptr<WebPage> newPage);
    void OnScriptAdded(HRESULT outcome);
    // The page cannot be used: the window closes, and the main window's failure ends Tarnwick.
    void Fail(const std::string& text);
    // The view goes for good, and its document with it.
    void DropPage();
    void AnswerCall(const JsonValue& message, std::uint64_t fromDocument);
    void RecoverFrom(PageFailure failure);
    void ExecuteScript(const std::string& body, const ScriptConstants& constants,
                       std::optional<std::int64_t> resultId);
    void FinishScript(std::int64_t id, const std::string& error);
    void FailRunningScripts(const std::string& reason);
    void Destroyed();
};

// The one element handle a backend keeps per Element: an id in the document's handle map,
// released when the handle goes.
class ElementHandle {
public:
    ElementHandle(std::weak_ptr<WindowState> windowState, std::int64_t elementId);
    ~ElementHandle();
    ElementHandle(const ElementHandle&) = delete;
    ElementHandle& operator=(const ElementHandle&) = delete;

    std::weak_ptr<WindowState> state;
    std::int64_t id;
};

// How the backend makes and opens the engine's public objects.
struct Access {
    // Adds a window object for `state` to the engine's windows; they live for the rest of the
    // process.
    static Window& RegisterWindow(std::shared_ptr<WindowState> state);
    static const std::shared_ptr<WindowState>& StateOf(const Window& window);
    static Element MakeElement(std::weak_ptr<WindowState> state, std::int64_t id);
    static const ElementHandle& HandleOf(const Element& element);
};

// The message channel the bridge posts over: a function of one message object that returns a
// promise of the reply text (script source).
std::string BridgePostMessageSource();

} // namespace Tarnwick::Engine::Backend
