#pragma once

#include "engine/BridgeReply.h"
#include "engine/ScriptCall.h"
#include "engine/Window.h"
#include "engine/webkitgtk/GObjectPtr.h"

#include <gtk/gtk.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <webkit/webkit.h>

namespace Tarnwick::Engine::Backend {

class WindowState;

// A script message's answer, returned through WebKit's message reply.
class PendingReply final : public BridgeReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context,
                 std::weak_ptr<WindowState> target);
    ~PendingReply() override { ResolveIfUnanswered(); }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

private:
    void Send(const std::string& replyJson) override;
    WebKitScriptMessageReply* reply = nullptr;
    GObjectPtr<JSCContext> context;
};

// Everything behind one Window: its GTK window and web view (null once destroyed), the app's
// script-call handler, and for a dialogue its opener, parameters and pending answer. It answers
// the engine's services for its document.
class WindowState : public WindowServiceHost, public std::enable_shared_from_this<WindowState> {
public:
    struct DialogSetup {
        std::weak_ptr<WindowState> opener;
        std::optional<std::string> parametersJson;
        std::unique_ptr<ScriptReply> openerReply;
    };

    // Creates the GTK window and view; a dialogue's view is related to its opener's (one web
    // process) and the window is modal and transient for the opener.
    static std::shared_ptr<WindowState> Create(std::shared_ptr<ScriptCallHandler> handler,
                                               std::optional<DialogSetup> dialog, int width,
                                               int height);
    WindowState() = default;
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;
    ~WindowState() override;

    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::shared_ptr<ScriptCallHandler> handler;
    bool isMain = false;
    Window* owner = nullptr;

    std::optional<DialogSetup> dialog;
    std::optional<std::string> closeValueJson;
    Window* openDialog = nullptr;
    std::function<void()> closingHandler;
    bool closePrevented = false;
    bool asksBeforeClose = false;
    bool documentRequested = false;

    // Script messages of this view being answered right now (nested waits may stack them).
    int callsInProgress = 0;

    // Loads one of the app's documents: the one navigation the view takes without a link.
    void LoadDocument(const std::string& uri);
    // Closes after the script calls now running have returned, so that no nested wait of theirs
    // finds its window gone.
    void RequestClose();
    // Runs the closing handler (once), then destroys the window.
    void Close();

    // The engine's services.
    bool IsOpen() const override { return view != nullptr; }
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
    void PreventClose(bool prevent) override { closePrevented = prevent; }
    void AskBeforeClose(bool ask) override { asksBeforeClose = ask; }
    bool CopyText(const std::string& text) override;
    void SetModal(bool modal) override;

private:
    GObjectPtr<WebKitUserContentManager> contentManager;
    bool closingHandlerRun = false;
    // Whether the last Tab went backwards: where the focus comes round when it leaves the page.
    bool tabBackwards = false;
    // The deepest open window, from this one through its open dialogues, whose document asks
    // before a close; null when none does.
    WindowState* AskingWindow();
    static void OnDestroy(GtkWidget*, gpointer self);
    static gboolean OnCloseRequest(GtkWindow*, gpointer self);
    static gboolean OnScriptMessage(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                                  gpointer);
    static gboolean OnKeyPressed(GtkEventControllerKey*, guint keyval, guint,
                                 GdkModifierType modifiers, gpointer self);
    static void OnFocusWidgetChanged(GObject*, GParamSpec*, gpointer self);
    static void OnRealize(GtkWidget*, gpointer self);
    static void OnTitleChanged(GObject*, GParamSpec*, gpointer self);
    static void OnViewClose(WebKitWebView*, gpointer self);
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

// Builds the a{sv} argument dictionary of a script call.
GVariant* ScriptArguments(std::initializer_list<std::pair<const char*, GVariant*>> entries);

} // namespace Tarnwick::Engine::Backend
