#pragma once

#include "ComObject.h"
#include "HandlerList.h"
#include "Unimplemented.h"

#include <string>

// The event arguments the stand-in hands to the app: what each event reports, and what the app
// answers through them (a cancel, a response, handled).
namespace Tarnwick::WebView2Standin {

// Arguments for NavigationStarting, raised once per main-frame document request that is held
// paused and whose user-gesture flag is known.
class NavigationStartingArgs final
    : public ComObject<NavigationStartingArgs,
                       Unimplemented_ICoreWebView2NavigationStartingEventArgs3> {
public:
    // navigationId comes from the page's running counter, so ids rise across the navigations of
    // one page.
    NavigationStartingArgs(std::wstring uri, bool userInitiated, COREWEBVIEW2_NAVIGATION_KIND kind,
                           UINT64 navigationId);
    bool Offers(REFIID iid) const;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;
    HRESULT STDMETHODCALLTYPE get_NavigationKind(COREWEBVIEW2_NAVIGATION_KIND* value) override;
    // Read by the raiser after every handler has run. If true, the held request is failed and
    // NavigationCompleted reports a cancel.
    bool IsCancelled() const { return cancel; }

private:
    std::wstring uri;
    bool userInitiated;
    COREWEBVIEW2_NAVIGATION_KIND kind;
    UINT64 navigationId;
    // Starts false, so a navigation proceeds unless a handler calls put_Cancel with a non-zero
    // value.
    bool cancel = false;
};

// Arguments for NavigationCompleted. They carry the same id that NavigationStarting gave, so the
// app can pair the two events.
class NavigationCompletedArgs final
    : public ComObject<NavigationCompletedArgs,
                       Unimplemented_ICoreWebView2NavigationCompletedEventArgs> {
public:
    // For a success the status is COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN; failures carry a cancel,
    // connect or HTTP status.
    NavigationCompletedArgs(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status,
                            UINT64 navigationId);
    bool Offers(REFIID iid) const;
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;

private:
    bool success;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    UINT64 navigationId;
};

// Arguments for NewWindowRequested, raised when the page shim reports a window open.
class NewWindowRequestedArgs final
    : public ComObject<NewWindowRequestedArgs,
                       Unimplemented_ICoreWebView2NewWindowRequestedEventArgs> {
public:
    NewWindowRequestedArgs(std::wstring uri, bool userInitiated);
    bool Offers(REFIID iid) const;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    // An unhandled request is only logged: no window is opened for it.
    bool IsHandled() const { return handled; }

private:
    std::wstring uri;
    bool userInitiated;
    // Starts false; only put_Handled changes it.
    bool handled = false;
};

// Arguments for WebMessageReceived. They carry the posting document's URI, the message as JSON
// text and, for string messages, the decoded string.
class WebMessageReceivedArgs final
    : public ComObject<WebMessageReceivedArgs,
                       Unimplemented_ICoreWebView2WebMessageReceivedEventArgs> {
public:
    // isString says whether text holds anything meaningful. The raiser passes an empty text when
    // the message is not a JSON string.
    WebMessageReceivedArgs(std::wstring source, std::wstring json, bool isString,
                           std::wstring text);
    bool Offers(REFIID iid) const;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override;

private:
    // source is the app-side URI of the posting document. json is the raw message. text is the
    // decoded string form.
    std::wstring source, json, text;
    bool isString;
};

// Arguments for ProcessFailed, raised when a page's render process or the whole browser goes away.
class ProcessFailedArgs final
    : public ComObject<ProcessFailedArgs, Unimplemented_ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND failedKind) : kind(failedKind) {}
    bool Offers(REFIID iid) const;
    HRESULT STDMETHODCALLTYPE
    get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) override;

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

// Arguments for MoveFocusRequested. The raiser hands these to handlers with the controller, not
// the view, as sender.
class MoveFocusRequestedArgs final
    : public ComObject<MoveFocusRequestedArgs,
                       Unimplemented_ICoreWebView2MoveFocusRequestedEventArgs> {
public:
    explicit MoveFocusRequestedArgs(COREWEBVIEW2_MOVE_FOCUS_REASON why) : reason(why) {}
    bool Offers(REFIID iid) const;
    HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_MOVE_FOCUS_REASON* value) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
    // The value is stored for the handlers. In the code shown, the raiser does not read it back.
    bool IsHandled() const { return handled; }

private:
    COREWEBVIEW2_MOVE_FOCUS_REASON reason;
    bool handled = false;
};

} // namespace Tarnwick::WebView2Standin
