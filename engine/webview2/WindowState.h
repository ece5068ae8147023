#pragma once

#include "engine/ScriptCall.h"
#include "engine/Window.h"
#include "engine/webview2/ComPtr.h"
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

// A script message's answer, given now or later (dialogues, the folder chooser), posted back to
// the document as {"reply": id, "text": reply JSON}. Replies once; destroying it unanswered
// resolves the promise with undefined. Function values are answered for the document of
// `target`, the window whose script asked.
class PendingReply : public ScriptReply {
public:
    PendingReply(std::int64_t callId, std::weak_ptr<WindowState> target);
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() override;

    void Resolve(const Value& value) override;
    void ResolveData(const std::optional<std::string>& json) override;
    void Reject(const std::string& message) override;
    void RejectAsMissing() override;

private:
    void Send(const std::string& replyJson);
    std::int64_t callId;
    std::weak_ptr<WindowState> target;
    bool sent = false;
};

// Named constants a script body reads, each a JSON literal (e.g. {"op", "\"root\""}).
using ScriptConstants = std::vector<std::pair<std::string, std::string>>;

// Everything behind one Window: its Win32 frame, the WebView2 controller and its page (null once
// closed), the app's script-call handler, the synchronous calls into the page under way, and
// for a dialogue its opener, parameters and pending answer. It answers the engine's services
// for its document.
class WindowState : public WindowServiceHost, public std::enable_shared_from_this<WindowState> {
public:
    struct DialogSetup {
        std::weak_ptr<WindowState> opener;
        std::optional<std::string> parametersJson;
        std::unique_ptr<ScriptReply> openerReply;
    };

    // Creates the frame and its web view (waiting for the controller). A dialogue is modal over
    // its opener. When the web view cannot be made the state is closed; for the main window that
    // is fatal (reported, and the main loop ends with a failure code).
    static std::shared_ptr<WindowState> Create(std::shared_ptr<ScriptCallHandler> handler,
                                               std::optional<DialogSetup> dialog, int width,
                                               int height);
    // The frame alone, without a page (Create's first step; tests give it a page of their own).
    static std::shared_ptr<WindowState> CreateFrame(std::shared_ptr<ScriptCallHandler> handler,
                                                    std::optional<DialogSetup> dialog, int width,
                                                    int height);
    // Puts `newPage` in the frame: the bridge is injected into every document from now on.
    void AttachPage(std::unique_ptr<WebPage> newPage);
    WindowState() = default;
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;
    ~WindowState() override;

    std::unique_ptr<HostWindow> frame;
    ComPtr<ICoreWebView2Controller> controller;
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

    void Navigate(const std::string& target);
    // Runs `body` as an async function in the document with `constants` and waits for its
    // result, an encoded {t, v} value; a returned promise is awaited. Throws std::runtime_error
    // with the script's error text, when the window closes or its document is replaced meanwhile,
    // and when the engine stops.
    JsonValue CallScript(const std::string& body, const ScriptConstants& constants);
    // The same without waiting; the result is dropped.
    void PostScript(const std::string& body, const ScriptConstants& constants);
    // Sends one message to the document's bridge.
    void PostJson(const std::string& json);

    // What the web view reports; public for the event handlers.
    void OnWebMessage(const std::string& json);
    // Whether a navigation to `target` may go ahead: the document Navigate asked for and the
    // app's documents a user's link leads to, never a reload or a step through the history,
    // never anything outside this://app/ (links to the web or mail go to LaunchUri).
    enum class NavigationKind { NewDocument, Reload, BackOrForward };
    bool OnNavigationStarting(const std::string& target, NavigationKind kind, bool userInitiated);
    // The view hands the keyboard focus out past its first (backwards) or last control: the
    // window has nothing else to give it to, so it comes round inside the document.
    void OnFocusLeavingPage(bool backwards);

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
    std::int64_t nextScriptId = 1;
    std::map<std::int64_t, std::shared_ptr<ScriptResult>> scriptsRunning;

    bool AttachController(HRESULT result, ICoreWebView2Controller* created);
    void KeepTheBrowserOut(const ComPtr<ICoreWebView2>& view);
    void ExecuteScript(const std::string& body, const ScriptConstants& constants,
                       std::optional<std::int64_t> resultId);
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
