#include "engine/webkitgtk/WindowState.h"

#include "engine/AppResourcePath.h"
#include "engine/BridgeScript.h"
#include "engine/Engine.h"
#include "engine/webkitgtk/EngineContext.h"
#include "engine/webkitgtk/ValueCodec.h"
#include "engine/webkitgtk/WorkArea.h"
#include "support/StartupTrace.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace Tarnwick::Engine::Backend {
namespace {

// The script-message handler the bridge posts to.
constexpr const char* BridgeMessageHandler = "tarnwick";
constexpr const char* defaultTitle = "Tarnwick";
// Marks a dialogue's document whose window cannot show through (no compositor).
constexpr const char* SquareFrameScript =
    "document.documentElement.dataset.windowFrame = 'square';";

std::vector<Value> DecodeArguments(JSCValue* message, const std::weak_ptr<WindowState>& source) {
    const GObjectPtr<JSCValue> array(jsc_value_object_get_property(message, "args"));
    return DecodeValues(array.get(), source);
}

bool IsExternalLink(const char* uri) {
    const char* scheme = g_uri_peek_scheme(uri); // interned, lower case
    const std::string_view name = scheme ? scheme : "";
    return name == "http" || name == "https" || name == "mailto";
}

bool IsEditingAction(WebKitContextMenuAction action) {
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        return true;
    default:
        return false;
    }
}

void TraceLoad(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    static constexpr const char* events[] = {"load started", "load redirected", "load committed",
                                             "load finished"};
    TraceStartup(events[event]);
}

void InstallTransparentWindowStyle() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(),
                                    "window.transparent { background: transparent; }", -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(),
                                               GTK_STYLE_PROVIDER(provider.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace

PendingReply::PendingReply(WebKitScriptMessageReply* messageReply, JSCContext* jsContext,
                           std::weak_ptr<WindowState> targetState)
    : BridgeReply(std::move(targetState)), reply(webkit_script_message_reply_ref(messageReply)),
      context(Retain(jsContext)) {}

void PendingReply::Send(const std::string& replyJson) {
    if (!reply)
        return;
    GObjectPtr<JSCValue> value(jsc_value_new_string(context.get(), replyJson.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
    webkit_script_message_reply_unref(reply);
    reply = nullptr;
}

std::shared_ptr<WindowState> WindowState::Create(std::shared_ptr<ScriptCallHandler> handler,
                                                 std::optional<DialogSetup> dialog, int width,
                                                 int height) {
    auto state = std::make_shared<WindowState>();
    state->handler = std::move(handler);
    state->isMain = !dialog;

    state->contentManager.reset(webkit_user_content_manager_new());
    const std::string bridgeSource =
        BridgeScriptSource(std::string("(message) => window.webkit.messageHandlers.") +
                           BridgeMessageHandler + ".postMessage(message)");
    WebKitUserScript* bridge =
        webkit_user_script_new(bridgeSource.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(state->contentManager.get(), bridge);
    webkit_user_script_unref(bridge);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        state->contentManager.get(), BridgeMessageHandler, nullptr);
    g_signal_connect(
        state->contentManager.get(),
        (std::string("script-message-with-reply-received::") + BridgeMessageHandler).c_str(),
        G_CALLBACK(OnScriptMessage), state.get());

    std::shared_ptr<WindowState> opener = dialog ? dialog->opener.lock() : nullptr;
    if (opener && opener->view)
        state->view = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener->view, "user-content-manager",
                         state->contentManager.get(), "settings", ViewSettings(), nullptr));
    else
        state->view = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", WebContext(), "user-content-manager",
                         state->contentManager.get(), "settings", ViewSettings(), nullptr));
    g_signal_connect(state->view, "decide-policy", G_CALLBACK(OnDecidePolicy), state.get());
    g_signal_connect(state->view, "notify::title", G_CALLBACK(OnTitleChanged), state.get());
    g_signal_connect(state->view, "close", G_CALLBACK(OnViewClose), state.get());
    g_signal_connect(state->view, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
    g_signal_connect(state->view, "load-changed", G_CALLBACK(TraceLoad), nullptr);

    state->window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_decorated(state->window, FALSE);
    gtk_window_set_default_size(state->window, width, height);
    // The main window's document is laid out for at least its first size, as far as the screen
    // holds it (a large scale on a small screen); below that its content scrolls.
    if (state->isMain) {
        gtk_widget_set_size_request(GTK_WIDGET(state->view), width, height);
        g_signal_connect(state->window, "realize", G_CALLBACK(OnRealize), state.get());
    }
    gtk_window_set_title(state->window, defaultTitle);
    gtk_window_set_child(state->window, GTK_WIDGET(state->view));
    if (opener && opener->window) {
        // Dialogues draw their own rounded frame: let the corners show through. Without a
        // compositor nothing shows through (the corners would be black): the document is told to
        // draw its frame square instead.
        if (gdk_display_is_composited(gtk_widget_get_display(GTK_WIDGET(state->window)))) {
            InstallTransparentWindowStyle();
            gtk_widget_add_css_class(GTK_WIDGET(state->window), "transparent");
            const GdkRGBA clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(state->view, &clear);
        } else {
            WebKitUserScript* square =
                webkit_user_script_new(SquareFrameScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
            webkit_user_content_manager_add_script(state->contentManager.get(), square);
            webkit_user_script_unref(square);
        }
        gtk_window_set_transient_for(state->window, opener->window);
        gtk_window_set_modal(state->window, TRUE);
        gtk_window_set_destroy_with_parent(state->window, TRUE);
    }
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(OnKeyPressed), state.get());
    gtk_widget_add_controller(GTK_WIDGET(state->window), keys);
    g_signal_connect(state->window, "notify::focus-widget", G_CALLBACK(OnFocusWidgetChanged),
                     state.get());
    g_signal_connect(state->window, "destroy", G_CALLBACK(OnDestroy), state.get());
    g_signal_connect(state->window, "close-request", G_CALLBACK(OnCloseRequest), state.get());
    if (dialog)
        state->dialog.emplace(std::move(*dialog));
    return state;
}

WindowState::~WindowState() {
    if (window)
        gtk_window_destroy(window);
}

void WindowState::Close() {
    if (!window)
        return;
    if (closingHandler && !closingHandlerRun) {
        closingHandlerRun = true;
        // The handler may read the document; keep this state alive across its nested waits.
        const std::shared_ptr<WindowState> keep = shared_from_this();
        try {
            closingHandler();
        } catch (...) {
            // Closing goes on whatever the handler met; it reports its own failures.
        }
    }
    if (window)
        gtk_window_destroy(window);
}

gboolean WindowState::OnCloseRequest(GtkWindow*, gpointer self) {
    auto& state = *static_cast<WindowState*>(self);
    // The window manager (or the keyboard) asked: a dialogue that must stay open ignores it; a
    // document that asks before closing (or an open dialogue's, which stands over this one)
    // decides; every other window closes the one way, which runs its closing handler first.
    if (state.closePrevented)
        return TRUE;
    if (WindowState* asking = state.AskingWindow())
        webkit_web_view_evaluate_javascript(asking->view,
                                            "window.__tarnwickBridge.closeRequested()", -1, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    else
        state.RequestClose();
    return TRUE;
}

WindowState* WindowState::AskingWindow() {
    WindowState* asking = nullptr;
    for (WindowState* state = this; state && state->IsOpen();
         state = state->openDialog ? Access::StateOf(*state->openDialog).get() : nullptr) {
        if (state->asksBeforeClose)
            asking = state;
    }
    return asking;
}

void WindowState::LoadDocument(const std::string& uri) {
    TraceStartup("loading", uri.c_str());
    documentRequested = true;
    webkit_web_view_load_uri(view, uri.c_str());
}

void WindowState::RequestClose() {
    auto* weak = new std::weak_ptr<WindowState>(weak_from_this());
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 10,
        [](gpointer data) -> gboolean {
            const auto state = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
            if (!state || !state->IsOpen())
                return G_SOURCE_REMOVE;
            if (state->callsInProgress > 0)
                return G_SOURCE_CONTINUE;
            state->Close();
            return G_SOURCE_REMOVE;
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<WindowState>*>(data); });
}

void WindowState::OnDestroy(GtkWidget*, gpointer self) {
    static_cast<WindowState*>(self)->Destroyed();
}

void WindowState::Destroyed() {
    window = nullptr;
    view = nullptr;
    if (openDialog && Access::StateOf(*openDialog)->IsOpen())
        Access::StateOf(*openDialog)->Close();
    if (dialog) {
        if (const auto opener = dialog->opener.lock(); opener && opener->openDialog == owner) {
            opener->openDialog = nullptr;
            // The keyboard goes back to the opener's document, where its focused control waits.
            if (opener->IsOpen())
                gtk_widget_grab_focus(GTK_WIDGET(opener->view));
        }
        if (dialog->openerReply)
            dialog->openerReply->ResolveData(closeValueJson);
    }
    if (isMain)
        Quit();
}

gboolean WindowState::OnScriptMessage(WebKitUserContentManager*, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer self) {
    auto& state = *static_cast<WindowState*>(self);
    // Keep the state alive and counted while the call runs; nested waits may run other calls.
    const std::shared_ptr<WindowState> keep = state.shared_from_this();
    auto pending = std::make_unique<PendingReply>(reply, jsc_value_get_context(message), keep);
    if (!jsc_value_is_object(message)) {
        pending->Reject("A malformed message reached native code.");
        return TRUE;
    }
    const std::string name = StringProperty(message, "name");
    TraceStartup("script call", name.c_str());
    ++state.callsInProgress;
    AnswerScriptCall(state, state.handler.get(), name, DecodeArguments(message, keep),
                     std::move(pending));
    --state.callsInProgress;
    return TRUE;
}

gboolean WindowState::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
    auto& state = *static_cast<WindowState*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view target = uri ? uri : "";
    const WebKitNavigationType how = webkit_navigation_action_get_navigation_type(action);
    // The view shows the document native code loads and the app's documents a user reaches by a
    // link; a reload or a step back (whoever asks) would throw the page's state away.
    const bool browsing =
        how == WEBKIT_NAVIGATION_TYPE_RELOAD || how == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
    const bool wanted = how == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                        (how == WEBKIT_NAVIGATION_TYPE_OTHER && state.documentRequested);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && wanted && IsServedUri(target)) {
        state.documentRequested = false;
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // The view never leaves this://app/; web and mail links belong to the user's own programs.
    if (uri && !browsing && IsExternalLink(uri))
        LaunchUri(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean WindowState::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu,
                                    WebKitHitTestResult* hit, gpointer) {
    // The engine's own menu (Back, Reload, Inspect...) has no place in the app's windows; a text
    // field keeps the editing entries a user expects there.
    if (!webkit_hit_test_result_context_is_editable(hit))
        return TRUE;
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* item = items; item; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        if (!IsEditingAction(webkit_context_menu_item_get_stock_action(entry)))
            webkit_context_menu_remove(menu, entry);
    }
    g_list_free(items);
    return webkit_context_menu_get_n_items(menu) == 0;
}

gboolean WindowState::OnKeyPressed(GtkEventControllerKey*, guint keyval, guint,
                                   GdkModifierType modifiers, gpointer self) {
    if (keyval == GDK_KEY_Tab || keyval == GDK_KEY_KP_Tab || keyval == GDK_KEY_ISO_Left_Tab)
        static_cast<WindowState*>(self)->tabBackwards =
            keyval == GDK_KEY_ISO_Left_Tab || (modifiers & GDK_SHIFT_MASK) != 0;
    return FALSE;
}

void WindowState::OnFocusWidgetChanged(GObject*, GParamSpec*, gpointer self) {
    auto& state = *static_cast<WindowState*>(self);
    // The page has handed the keyboard to the window past its first or last control; the view
    // is all the window holds, so the focus comes round inside the page.
    if (!state.window || !state.view || gtk_window_get_focus(state.window) != nullptr ||
        !gtk_widget_get_mapped(GTK_WIDGET(state.window)))
        return;
    gtk_widget_grab_focus(GTK_WIDGET(state.view));
    webkit_web_view_evaluate_javascript(state.view,
                                        state.tabBackwards
                                            ? "window.__tarnwickBridge.focusEdge(true)"
                                            : "window.__tarnwickBridge.focusEdge(false)",
                                        -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WindowState::OnRealize(GtkWidget*, gpointer self) {
    auto& state = *static_cast<WindowState*>(self);
    const auto area = WorkAreaOf(state.window);
    if (!area || !state.view)
        return;
    int width = 0, height = 0;
    gtk_widget_get_size_request(GTK_WIDGET(state.view), &width, &height);
    const int fittingWidth = std::min(width, area->width);
    const int fittingHeight = std::min(height, area->height);
    gtk_widget_set_size_request(GTK_WIDGET(state.view), fittingWidth, fittingHeight);
    gtk_window_get_default_size(state.window, &width, &height);
    gtk_window_set_default_size(state.window, std::min(width, area->width),
                                std::min(height, area->height));
}

void WindowState::OnTitleChanged(GObject*, GParamSpec*, gpointer self) {
    auto& state = *static_cast<WindowState*>(self);
    if (!state.window || !state.view)
        return;
    const char* title = webkit_web_view_get_title(state.view);
    gtk_window_set_title(state.window, title && *title ? title : defaultTitle);
}

void WindowState::OnViewClose(WebKitWebView*, gpointer self) {
    static_cast<WindowState*>(self)->RequestClose();
}

} // namespace Tarnwick::Engine::Backend
