#pragma once

#include "HandlerList.h"
#include "Runtime.h"
#include "Settings.h"

#include <WebView2.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::WebView2Standin {

// One controller's page: a Chromium page target in a browser context of its own, attached with
// a flat CDP session. It turns what Chromium reports into WebView2's events (queued on the
// Delivery, never run here) and the app's calls into CDP commands. The WebView and Controller
// COM objects are thin faces over it.
class PageSession : public std::enable_shared_from_this<PageSession> {
public:
    PageSession(Runtime& runtime, HWND parent);
    ~PageSession();
    PageSession(const PageSession&) = delete;
    PageSession& operator=(const PageSession&) = delete;

    // Makes the target and prepares it; `done` runs (as bookkeeping, not as an app callback) once
    // every command has been answered.
    void Create(std::function<void(HRESULT)> done);

    // The controller's side.
    void SetBounds(const RECT& bounds);
    void SetVisible(bool visible);
    void TakeFocus();
    HRESULT SetBackground(COREWEBVIEW2_COLOR color);
    void Close();
    bool IsClosed() const { return closed; }
    HWND ChildWindow() const { return child; }

    // The view's side.
    HRESULT Navigate(const std::wstring& uri);
    HRESULT Reload();
    HRESULT ExecuteScript(const std::wstring& script,
                          ICoreWebView2ExecuteScriptCompletedHandler* handler);
    HRESULT AddScriptOnDocumentCreated(
        const std::wstring& script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler);
    HRESULT PostWebMessageAsJson(const std::wstring& json);
    HRESULT AddResourceFilter(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
    const std::wstring& Title() const { return title; }
    const std::wstring& Source() const { return source; }

    // From the runtime.
    void OnEvent(const std::string& method, const JsonValue& params);
    void OnBrowserGone();

    // The COM faces, set and cleared by themselves: the senders of events.
    ICoreWebView2* view = nullptr;
    ICoreWebView2Controller* controller = nullptr;
    std::shared_ptr<SettingValues> settings = std::make_shared<SettingValues>();

    HandlerList<ICoreWebView2NavigationStartingEventHandler> navigationStarting;
    HandlerList<ICoreWebView2NavigationCompletedEventHandler> navigationCompleted;
    HandlerList<ICoreWebView2WebResourceRequestedEventHandler> resourceRequested;
    HandlerList<ICoreWebView2WebMessageReceivedEventHandler> webMessageReceived;
    HandlerList<ICoreWebView2NewWindowRequestedEventHandler> newWindowRequested;
    HandlerList<ICoreWebView2DocumentTitleChangedEventHandler> titleChanged;
    HandlerList<ICoreWebView2WindowCloseRequestedEventHandler> closeRequested;
    HandlerList<ICoreWebView2ProcessFailedEventHandler> processFailed;
    HandlerList<ICoreWebView2MoveFocusRequestedEventHandler> moveFocusRequested;

private:
    struct Navigation {
        std::string url;
        std::optional<std::string> type;
        std::optional<bool> userGesture;
        std::string pausedRequest;
        UINT64 id = 0;
        bool started = false;
    };

    static void Failed(const std::string& step, const std::function<void(HRESULT)>& done);
    void CreateTarget(std::function<void(HRESULT)> done);
    void Attach(std::function<void(HRESULT)> done);
    void Prepare(std::function<void(HRESULT)> done);
    void Send(const std::string& method, const std::string& params,
              std::function<void(const JsonValue* result, const JsonValue* error)> reply = {});
    // Queues an app callback for this page; dropped if the page has closed by then.
    void Raise(std::string what, std::function<void(PageSession&)> callback);
    void RaiseNavigationCompleted(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, UINT64 id);
    void RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

    void OnRequestPaused(const JsonValue& params);
    void TryStartNavigation(const std::string& loaderId);
    void ServeFromApp(const std::string& requestId, const std::string& url,
                      const std::string& method, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                      std::function<void(bool served, int status)> after);
    void OnBinding(const JsonValue& params);
    void RunBrowserKey(const std::string& action);
    void SetTitle(const std::wstring& newTitle);
    void RunWhenDocumentReady(std::function<void(int contextId)> action);

    Runtime& runtime;
    HWND child = nullptr;
    RECT bounds{};
    bool closed = false;
    std::string browserContextId, targetId, sessionId;
    int mainContextId = 0;
    bool awaitingDocument = false;
    bool historyStarted = false;
    std::vector<std::function<void(int)>> waitingForDocument;
    std::map<std::string, Navigation> navigations; // by loader id
    UINT64 nextNavigationId = 1;
    std::optional<UINT64> loadingNavigation;
    int loadingStatus = 200;
    std::wstring title, source;
    std::vector<std::pair<std::string, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters;
};

} // namespace Tarnwick::WebView2Standin
