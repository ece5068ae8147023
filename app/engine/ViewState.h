#pragma once

#include "app/engine/GObjectPtr.h"
#include "app/engine/Window.h"

#include <gtk/gtk.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <webkit/webkit.h>

namespace Tarnwick::Engine::Internal {

// A script message's answer, given now or later (dialogues, the folder chooser). Replies once;
// destroying it unanswered resolves the promise with undefined.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context);
    PendingReply(PendingReply&& other) noexcept;
    PendingReply& operator=(PendingReply&&) = delete;
    PendingReply(const PendingReply&) = delete;
    ~PendingReply();

    void Resolve(const Value& value, const ViewState* target);
    void ResolveJson(const std::optional<std::string>& json);
    void Reject(const std::string& message);
    void RejectAsMissing();

private:
    void Send(const std::string& replyJson);
    WebKitScriptMessageReply* reply = nullptr;
    GObjectPtr<JSCContext> context;
};

// Everything behind one Window: its GTK window and web view (null once destroyed), the app's
// script-call handler, and for a dialogue its opener, parameters and pending answer.
class ViewState : public std::enable_shared_from_this<ViewState> {
public:
    struct DialogSetup {
        std::weak_ptr<ViewState> opener;
        std::optional<std::string> parametersJson;
        PendingReply openerReply;
    };

    // Creates the GTK window and view; a dialogue's view is related to its opener's (one web
    // process) and the window is modal and transient for the opener.
    static std::shared_ptr<ViewState> Create(std::shared_ptr<ScriptCallHandler> handler,
                                             std::optional<DialogSetup> dialog, int width,
                                             int height);
    ~ViewState();

    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::shared_ptr<ScriptCallHandler> handler;
    bool isMain = false;
    Window* owner = nullptr;

    std::optional<DialogSetup> dialog;
    std::optional<std::string> closeValueJson;
    Window* openDialog = nullptr;

    // Script messages of this view being answered right now (nested waits may stack them).
    int callsInProgress = 0;

    bool IsOpen() const { return view != nullptr; }
    // Closes after the script calls now running have returned, so that no nested wait of theirs
    // finds its window gone.
    void RequestClose();
    void Close();

private:
    GObjectPtr<WebKitUserContentManager> contentManager;
    static void OnDestroy(GtkWidget*, gpointer self);
    static gboolean OnScriptMessage(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static void OnTitleChanged(GObject*, GParamSpec*, gpointer self);
    static void OnViewClose(WebKitWebView*, gpointer self);
    void Destroyed();
};

// Adds a window object for `state` to the engine's windows; they live for the rest of the process.
Window& RegisterWindow(std::shared_ptr<ViewState> state);

// Builds the a{sv} argument dictionary of a script call.
GVariant* ScriptArguments(std::initializer_list<std::pair<const char*, GVariant*>> entries);

} // namespace Tarnwick::Engine::Internal
