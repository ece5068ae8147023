/*
 * Implements ICoreWebView2 by forwarding each call to the shared PageSession. The constructor
 * makes itself the session's `view` and the destructor clears it, so the session points back only
 * to a view that still exists. Every method except the remove_ handlers first calls Usable. Usable
 * checks the calling thread and then whether the page is closed. After that, a method answers
 * E_INVALIDARG or E_POINTER for a null argument before forwarding. The add_/remove_ pairs for the
 * events all come from one macro. Each pair works on one of the session's handler lists.
 */
#include "WebView.h"

#include "ComText.h"

namespace Tarnwick::WebView2Standin {

// Sets the back pointer before anything can call the view. A session holds at most one view at a
// time in `view`.
WebView::WebView(std::shared_ptr<PageSession> session) : page(std::move(session)) {
    page->view = this;
}

// Clears the back pointer so the session, which may outlive the view through other shared owners,
// never reaches a destroyed view.
WebView::~WebView() {
    page->view = nullptr;
}

// True only for ICoreWebView2's own IID. ICoreWebView2_2 and later ids all get false.
bool WebView::Offers(REFIID iid) const {
    return IsEqualIID(iid, IID_ICoreWebView2);
}

// The thread check runs first, so a call from the wrong thread reports that even when the view is
// also closed.
HRESULT WebView::Usable() const {
    if (const HRESULT thread = CheckThread(); FAILED(thread))
        return thread;
    // "ICoreWebView2Controller::Close": the view's methods fail once it is closed.
    return page->IsClosed() ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    // The pointer is checked only after Usable, so a closed view reports its state even for a null
    // argument.
    if (!settings)
        return E_POINTER;
    *settings = MakeComObject<Settings>(page->settings);
    return S_OK;
}

HRESULT WebView::get_Source(LPWSTR* uri) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    // CopyOut writes the page's current source into `uri` and its result is returned as is.
    return CopyOut(page->Source(), uri);
}

HRESULT WebView::Navigate(LPCWSTR uri) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    // A null uri is refused here and never reaches the page. Every other failure comes from
    // PageSession::Navigate.
    return uri ? page->Navigate(uri) : E_INVALIDARG;
}

HRESULT WebView::Reload() {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    return page->Reload();
}

HRESULT WebView::ExecuteScript(LPCWSTR script,
                               ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    // The handler may be null. Only the script text is checked before the page takes it.
    return script ? page->ExecuteScript(script, handler) : E_INVALIDARG;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    return script ? page->AddScriptOnDocumentCreated(script, handler) : E_INVALIDARG;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    return json ? page->PostWebMessageAsJson(json) : E_INVALIDARG;
}

HRESULT WebView::get_DocumentTitle(LPWSTR* title) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    return CopyOut(page->Title(), title);
}

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri,
                                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    // The filter and its resource context are kept by the page. A null uri gives E_INVALIDARG.
    return uri ? page->AddResourceFilter(uri, context) : E_INVALIDARG;
}

// Adding and removing handlers: the same for every event.
#define TARNWICK_STANDIN_EVENT(Event, Handler, list)                                               \
    HRESULT WebView::add_##Event(Handler* handler, EventRegistrationToken* token) {                \
        if (const HRESULT usable = Usable(); FAILED(usable))                                       \
            return usable;                                                                         \
        return page->list.Add(handler, token);                                                     \
    }                                                                                              \
    HRESULT WebView::remove_##Event(EventRegistrationToken token) {                                \
        if (const HRESULT thread = CheckThread(); FAILED(thread))                                  \
            return thread;                                                                         \
        return page->list.Remove(token);                                                           \
    }

// Each line defines add_X and remove_X for one event on the session's list named last. remove_
// skips the closed check, so a handler can still be taken off after the view closed.
TARNWICK_STANDIN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                       navigationStarting)
TARNWICK_STANDIN_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler,
                       navigationCompleted)
TARNWICK_STANDIN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler,
                       resourceRequested)
TARNWICK_STANDIN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler,
                       webMessageReceived)
TARNWICK_STANDIN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler,
                       newWindowRequested)
TARNWICK_STANDIN_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler,
                       titleChanged)
TARNWICK_STANDIN_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler,
                       closeRequested)
TARNWICK_STANDIN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, processFailed)

#undef TARNWICK_STANDIN_EVENT

} // namespace Tarnwick::WebView2Standin
