// A window's page on WebView2: one controller and its ICoreWebView2, their settings and events.

#include "engine/AppResourcePath.h"
#include "engine/webview2/ComCallback.h"
#include "engine/webview2/ContextMenu.h"
#include "engine/webview2/EngineContext.h"
#include "engine/webview2/ResourceLookup.h"
#include "engine/webview2/Text.h"
#include "engine/webview2/WebPage.h"

#include <shlwapi.h>

namespace Tarnwick::Engine::Backend {
namespace {

// A COM string result as UTF-8, freed.
std::string TakeString(LPWSTR text) {
    if (!text)
        return std::string();
    std::string result = WideToUtf8(text);
    ::CoTaskMemFree(text);
    return result;
}

// Answers a this://app/ request from the bundle; everything else the filter lets through
// answers 404, so nothing on disk or network is served in its place.
void ServeAppResource(ICoreWebView2Environment* environment,
                      ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    LPWSTR requested = nullptr;
    if (!environment || FAILED(args->get_Request(request.Put())) ||
        FAILED(request->get_Uri(&requested)))
        return;
    const std::optional<std::string> path = ResourcePathFor(TakeString(requested), BundlePrefix());
    const std::optional<AppResource> found = path ? FindAppResource(*path) : std::nullopt;
    ComPtr<IStream> content;
    if (found)
        content = ComPtr<IStream>::Adopt(
            ::SHCreateMemStream(reinterpret_cast<const BYTE*>(found->content.data()),
                                static_cast<UINT>(found->content.size())));
    const std::wstring headers =
        found ? L"Content-Type: " + Utf8ToWide(found->contentType) : L"Content-Type: text/plain";
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (SUCCEEDED(environment->CreateWebResourceResponse(content.Get(), found ? 200 : 404,
                                                         found ? L"OK" : L"Not Found",
                                                         headers.c_str(), response.Put())))
        args->put_Response(response.Get());
}

NavigationKind KindOf(ICoreWebView2NavigationStartingEventArgs* args) {
    // A runtime that cannot tell the kind has no other to report.
    auto kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
    if (const auto described = ComPtr<ICoreWebView2NavigationStartingEventArgs>::Retain(args)
                                   .As<ICoreWebView2NavigationStartingEventArgs3>(
                                       IID_ICoreWebView2NavigationStartingEventArgs3))
        described->get_NavigationKind(&kind);
    return kind == COREWEBVIEW2_NAVIGATION_KIND_RELOAD            ? NavigationKind::Reload
           : kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD ? NavigationKind::BackOrForward
                                                                  : NavigationKind::NewDocument;
}

class WebView2Page final : public WebPage {
public:
    WebView2Page(ComPtr<ICoreWebView2Environment> owningEnvironment,
                 ComPtr<ICoreWebView2Controller> viewController, ComPtr<ICoreWebView2> webView,
                 PageEvents pageEvents)
        : environment(std::move(owningEnvironment)), controller(std::move(viewController)),
          view(std::move(webView)), events(std::move(pageEvents)) {
        KeepTheBrowserOut();
        ListenToThePage();
        controller->put_IsVisible(TRUE);
    }
    ~WebView2Page() override { Close(); }
    WebView2Page(const WebView2Page&) = delete;
    WebView2Page& operator=(const WebView2Page&) = delete;

    void AddScriptOnDocumentCreated(const std::wstring& script,
                                    std::function<void(HRESULT)> completed) override {
        const HRESULT taken = view->AddScriptToExecuteOnDocumentCreated(
            script.c_str(),
            ComCallback<
                ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
                LPCWSTR>::Make(IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                               [completed](HRESULT outcome, LPCWSTR) {
                                   completed(outcome);
                                   return S_OK;
                               })
                .Get());
        if (FAILED(taken))
            completed(taken);
    }
    void Navigate(const std::wstring& uri) override { view->Navigate(uri.c_str()); }
    void ExecuteScript(const std::wstring& script,
                       std::function<void(HRESULT, const std::string&)> completed) override {
        const HRESULT taken = view->ExecuteScript(
            script.c_str(),
            ComCallback<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>::Make(
                IID_ICoreWebView2ExecuteScriptCompletedHandler,
                [completed](HRESULT outcome, LPCWSTR json) {
                    completed(outcome, json ? WideToUtf8(json) : std::string("null"));
                    return S_OK;
                })
                .Get());
        if (FAILED(taken))
            completed(taken, "null");
    }
    void PostWebMessageAsJson(const std::wstring& json) override {
        view->PostWebMessageAsJson(json.c_str());
    }
    void TakeFocus() override {
        controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
    void SetBounds(const RECT& bounds) override { controller->put_Bounds(bounds); }
    void SetBackground(COLORREF color) override {
        if (const auto painted =
                controller.As<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2))
            painted->put_DefaultBackgroundColor(
                COREWEBVIEW2_COLOR{255, GetRValue(color), GetGValue(color), GetBValue(color)});
    }
    void ParentWindowMoved() override { controller->NotifyParentWindowPositionChanged(); }
    void Close() override {
        if (controller)
            controller->Close();
        controller.Reset();
    }

private:
    template <typename Handler, typename Sender, typename Args, typename Body>
    static ComPtr<Handler> Handle(const IID& iid, Body body) {
        return ComCallback<Handler, Sender*, Args*>::Make(iid, [body](Sender* sender, Args* args) {
            body(sender, args);
            return S_OK;
        });
    }

    void KeepTheBrowserOut() {
        ComPtr<ICoreWebView2Settings> settings;
        if (SUCCEEDED(view->get_Settings(settings.Put()))) {
            settings->put_AreDevToolsEnabled(FALSE);
            settings->put_IsStatusBarEnabled(FALSE);
            settings->put_IsZoomControlEnabled(FALSE);
            // A window of forms, not a browser: F5 or Ctrl+R must not reload the document (and
            // lose the form), Ctrl+P print it, and so on. Editing keys stay.
            if (const auto keys = settings.As<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
                keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
            // A runtime without the menu event: no engine menu at all rather than a browser's.
            if (!view.As<ICoreWebView2_11>(IID_ICoreWebView2_11))
                settings->put_AreDefaultContextMenusEnabled(FALSE);
        }
        EventRegistrationToken token{};
        if (const auto menus = view.As<ICoreWebView2_11>(IID_ICoreWebView2_11))
            menus->add_ContextMenuRequested(
                Handle<ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2,
                       ICoreWebView2ContextMenuRequestedEventArgs>(
                    IID_ICoreWebView2ContextMenuRequestedEventHandler,
                    [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                        KeepOnlyEditingEntries(args);
                    })
                    .Get(),
                &token);
        view->AddWebResourceRequestedFilter(L"this://app/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        view->add_WebResourceRequested(
            Handle<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2,
                   ICoreWebView2WebResourceRequestedEventArgs>(
                IID_ICoreWebView2WebResourceRequestedEventHandler,
                [served = environment](ICoreWebView2*,
                                       ICoreWebView2WebResourceRequestedEventArgs* args) {
                    ServeAppResource(served.Get(), args);
                })
                .Get(),
            &token);
    }

    // Each event goes to its PageEvents function; events the window does not listen to are not
    // asked for.
    void ListenToThePage() {
        EventRegistrationToken token{};
        const PageEvents& on = events;
        view->add_WebMessageReceived(
            Handle<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2,
                   ICoreWebView2WebMessageReceivedEventArgs>(
                IID_ICoreWebView2WebMessageReceivedEventHandler,
                [on](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                    LPWSTR json = nullptr;
                    if (SUCCEEDED(args->get_WebMessageAsJson(&json)) && on.webMessage)
                        on.webMessage(TakeString(json));
                })
                .Get(),
            &token);
        view->add_NavigationStarting(
            Handle<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2,
                   ICoreWebView2NavigationStartingEventArgs>(
                IID_ICoreWebView2NavigationStartingEventHandler,
                [on](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    LPWSTR target = nullptr;
                    BOOL byUser = FALSE;
                    args->get_IsUserInitiated(&byUser);
                    if (FAILED(args->get_Uri(&target)) || !on.navigationStarting ||
                        !on.navigationStarting(TakeString(target), KindOf(args), byUser != FALSE))
                        args->put_Cancel(TRUE);
                })
                .Get(),
            &token);
        view->add_NavigationCompleted(
            Handle<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2,
                   ICoreWebView2NavigationCompletedEventArgs>(
                IID_ICoreWebView2NavigationCompletedEventHandler,
                [on](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                    BOOL succeeded = FALSE;
                    args->get_IsSuccess(&succeeded);
                    if (on.navigationCompleted)
                        on.navigationCompleted(succeeded != FALSE);
                })
                .Get(),
            &token);
        view->add_NewWindowRequested(
            Handle<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2,
                   ICoreWebView2NewWindowRequestedEventArgs>(
                IID_ICoreWebView2NewWindowRequestedEventHandler,
                [on](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                    // Handled with no window given: WebView2 opens none of its own.
                    args->put_Handled(TRUE);
                    LPWSTR target = nullptr;
                    if (SUCCEEDED(args->get_Uri(&target)) && on.newWindowRequested)
                        on.newWindowRequested(TakeString(target));
                })
                .Get(),
            &token);
        view->add_DocumentTitleChanged(
            Handle<ICoreWebView2DocumentTitleChangedEventHandler, ICoreWebView2, IUnknown>(
                IID_ICoreWebView2DocumentTitleChangedEventHandler,
                [on](ICoreWebView2* sender, IUnknown*) {
                    LPWSTR title = nullptr;
                    if (SUCCEEDED(sender->get_DocumentTitle(&title)) && on.titleChanged)
                        on.titleChanged(TakeString(title));
                })
                .Get(),
            &token);
        view->add_WindowCloseRequested(
            Handle<ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2, IUnknown>(
                IID_ICoreWebView2WindowCloseRequestedEventHandler,
                [on](ICoreWebView2*, IUnknown*) {
                    if (on.closeRequested)
                        on.closeRequested();
                })
                .Get(),
            &token);
        view->add_ProcessFailed(
            Handle<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2,
                   ICoreWebView2ProcessFailedEventArgs>(
                IID_ICoreWebView2ProcessFailedEventHandler,
                [on](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                    auto kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
                    args->get_ProcessFailedKind(&kind);
                    // Other processes (GPU, utilities) are started again by the runtime itself;
                    // an unresponsive page may still recover.
                    if (!on.processFailed)
                        return;
                    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED)
                        on.processFailed(PageFailure::BrowserProcessExited);
                    else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
                        on.processFailed(PageFailure::RenderProcessExited);
                })
                .Get(),
            &token);
        controller->add_MoveFocusRequested(
            Handle<ICoreWebView2MoveFocusRequestedEventHandler, ICoreWebView2Controller,
                   ICoreWebView2MoveFocusRequestedEventArgs>(
                IID_ICoreWebView2MoveFocusRequestedEventHandler,
                [on](ICoreWebView2Controller*, ICoreWebView2MoveFocusRequestedEventArgs* args) {
                    auto reason = COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT;
                    args->get_Reason(&reason);
                    args->put_Handled(TRUE);
                    if (on.focusLeaving)
                        on.focusLeaving(reason == COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS);
                })
                .Get(),
            &token);
    }

    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> view;
    PageEvents events;
};

HRESULT CreateWebView2Page(HWND parent, PageEvents events,
                           std::function<void(HRESULT, std::unique_ptr<WebPage>)> created) {
    ICoreWebView2Environment* const environment = Environment();
    if (!environment)
        return E_UNEXPECTED;
    const auto shared = ComPtr<ICoreWebView2Environment>::Retain(environment);
    return environment->CreateCoreWebView2Controller(
        parent,
        ComCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                    ICoreWebView2Controller*>::
            Make(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                 [shared, events, created](HRESULT outcome, ICoreWebView2Controller* controller) {
                     ComPtr<ICoreWebView2> view;
                     if (SUCCEEDED(outcome) &&
                         (!controller || FAILED(controller->get_CoreWebView2(view.Put())) || !view))
                         outcome = E_POINTER;
                     if (FAILED(outcome)) {
                         created(outcome, nullptr);
                         return S_OK;
                     }
                     created(S_OK, std::make_unique<WebView2Page>(
                                       shared, ComPtr<ICoreWebView2Controller>::Retain(controller),
                                       std::move(view), events));
                     return S_OK;
                 })
                .Get());
}

PageFactory& Factory() {
    static PageFactory factory = CreateWebView2Page;
    return factory;
}

} // namespace

const PageFactory& CurrentPageFactory() {
    return Factory();
}

void SetPageFactory(PageFactory factory) {
    Factory() = factory ? std::move(factory) : PageFactory(CreateWebView2Page);
}

} // namespace Tarnwick::Engine::Backend
