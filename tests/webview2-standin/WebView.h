/*
 * Declares the COM object behind ICoreWebView2. It holds a shared PageSession that does the page's
 * work, and each method gates on Usable before reaching the session. The view and session are
 * linked both ways: the view holds the session, and the session's `view` points back while the
 * view lives. Methods of the interface not declared here fall to the Unimplemented_ICoreWebView2
 * base.
 */
#pragma once

#include "ComObject.h"
#include "PageSession.h"
#include "Unimplemented.h"

#include <memory>

namespace Tarnwick::WebView2Standin {

// ICoreWebView2 over a page session: what Tarnwick's window calls, each checked for its thread
// and for a closed view. ICoreWebView2_2 and later are not offered: Tarnwick asks for
// ICoreWebView2_11 (the context menu event) and does without it.
class WebView final : public ComObject<WebView, Unimplemented_ICoreWebView2> {
public:
    // Registers itself as the session's view; `page` must not be null.
    explicit WebView(std::shared_ptr<PageSession> page);
    // Clears the session's back pointer; the session itself may live on.
    ~WebView() override;
    // Which interface ids this object answers to; only ICoreWebView2.
    bool Offers(REFIID iid) const;

    // Returns a fresh Settings over the page's settings each call.
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    // Null uri gives E_INVALIDARG; otherwise the page navigates.
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;

    // Each add_ is refused on a closed view; its matching remove_ checks only the thread.
    HRESULT STDMETHODCALLTYPE
    add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE
    add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                            EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE
    add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                             EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE
    add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE
    add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE
    add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                             EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE
    add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                             EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;

private:
    // S_OK when the call may go ahead: the right thread, and a view not yet closed.
    HRESULT Usable() const;
    // Shared, not owned: the session can outlive this view and be reached by other objects.
    std::shared_ptr<PageSession> page;
};

} // namespace Tarnwick::WebView2Standin
