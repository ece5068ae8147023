/*
 * Implements the event-argument objects that PageSession builds for each event it raises. Every
 * constructor stores the event's values. Offers names the interface IDs each object answers to.
 * Getters write those values out through Give, or through CopyOut for strings. The put_ setters
 * record the app's answer (cancel, handled), which the raising code reads back after the handlers
 * return.
 */
#include "EventArgs.h"

#include "ComText.h"

namespace Tarnwick::WebView2Standin {
namespace {

// Shared by every getter that returns a scalar. A null out pointer returns E_POINTER and writes
// nothing; otherwise the value is written and S_OK returned.
template <typename Value> HRESULT Give(Value value, Value* out) {
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

} // namespace

NavigationStartingArgs::NavigationStartingArgs(std::wstring target, bool byUser,
                                               COREWEBVIEW2_NAVIGATION_KIND navigationKind,
                                               UINT64 id)
    : uri(std::move(target)), userInitiated(byUser), kind(navigationKind), navigationId(id) {}
// All three NavigationStarting interface versions are accepted because the class is built on the
// version-3 interface, which extends the earlier two.
bool NavigationStartingArgs::Offers(REFIID iid) const {
    return IsEqualIID(iid, IID_ICoreWebView2NavigationStartingEventArgs) ||
           IsEqualIID(iid, IID_ICoreWebView2NavigationStartingEventArgs2) ||
           IsEqualIID(iid, IID_ICoreWebView2NavigationStartingEventArgs3);
}
HRESULT NavigationStartingArgs::get_Uri(LPWSTR* value) {
    return CopyOut(uri, value);
}
HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* value) {
    // The explicit BOOL template argument is needed because the field is a bool while the out
    // pointer is BOOL*. Without it, deduction would see two different types and fail.
    return Give<BOOL>(userInitiated, value);
}
HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* value) {
    // Redirects are never reported: this getter always gives FALSE.
    return Give<BOOL>(FALSE, value);
}
HRESULT NavigationStartingArgs::get_Cancel(BOOL* value) {
    return Give<BOOL>(cancel, value);
}
HRESULT NavigationStartingArgs::put_Cancel(BOOL value) {
    // Any non-zero BOOL counts as a cancel. After the handlers run, the raiser reads it through
    // IsCancelled and then fails the paused request.
    cancel = value != FALSE;
    return S_OK;
}
HRESULT NavigationStartingArgs::get_NavigationId(UINT64* value) {
    // Both arguments are UINT64 here, so no explicit template argument is needed.
    return Give(navigationId, value);
}
HRESULT NavigationStartingArgs::get_NavigationKind(COREWEBVIEW2_NAVIGATION_KIND* value) {
    return Give(kind, value);
}

NavigationCompletedArgs::NavigationCompletedArgs(bool succeeded,
                                                 COREWEBVIEW2_WEB_ERROR_STATUS errorStatus,
                                                 UINT64 id)
    : success(succeeded), status(errorStatus), navigationId(id) {}
bool NavigationCompletedArgs::Offers(REFIID iid) const {
    return IsEqualIID(iid, IID_ICoreWebView2NavigationCompletedEventArgs);
}
HRESULT NavigationCompletedArgs::get_IsSuccess(BOOL* value) {
    return Give<BOOL>(success, value);
}
HRESULT NavigationCompletedArgs::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) {
    return Give(status, value);
}
HRESULT NavigationCompletedArgs::get_NavigationId(UINT64* value) {
    return Give(navigationId, value);
}

NewWindowRequestedArgs::NewWindowRequestedArgs(std::wstring target, bool byUser)
    : uri(std::move(target)), userInitiated(byUser) {}
bool NewWindowRequestedArgs::Offers(REFIID iid) const {
    return IsEqualIID(iid, IID_ICoreWebView2NewWindowRequestedEventArgs);
}
HRESULT NewWindowRequestedArgs::get_Uri(LPWSTR* value) {
    return CopyOut(uri, value);
}
HRESULT NewWindowRequestedArgs::put_Handled(BOOL value) {
    // The value is normalised to bool. After the handlers, the raiser checks IsHandled and only
    // logs when it is false.
    handled = value != FALSE;
    return S_OK;
}
HRESULT NewWindowRequestedArgs::get_Handled(BOOL* value) {
    return Give<BOOL>(handled, value);
}
HRESULT NewWindowRequestedArgs::get_IsUserInitiated(BOOL* value) {
    return Give<BOOL>(userInitiated, value);
}

WebMessageReceivedArgs::WebMessageReceivedArgs(std::wstring from, std::wstring message,
                                               bool messageIsString, std::wstring messageText)
    : source(std::move(from)), json(std::move(message)), text(std::move(messageText)),
      isString(messageIsString) {}
bool WebMessageReceivedArgs::Offers(REFIID iid) const {
    return IsEqualIID(iid, IID_ICoreWebView2WebMessageReceivedEventArgs);
}
HRESULT WebMessageReceivedArgs::get_Source(LPWSTR* value) {
    return CopyOut(source, value);
}
HRESULT WebMessageReceivedArgs::get_WebMessageAsJson(LPWSTR* value) {
    return CopyOut(json, value);
}
HRESULT WebMessageReceivedArgs::TryGetWebMessageAsString(LPWSTR* value) {
    // "If the message posted is some other kind of JavaScript type this method fails with
    // E_INVALIDARG."
    if (!isString) {
        // The out pointer is nulled when given, so a caller that ignores the failure never reads a
        // stale pointer.
        if (value)
            *value = nullptr;
        return E_INVALIDARG;
    }
    // Returns the decoded string, not its JSON form. For a posted "hi", json holds the quoted text
    // "\"hi\"" and text holds hi.
    return CopyOut(text, value);
}

bool ProcessFailedArgs::Offers(REFIID iid) const {
    return IsEqualIID(iid, IID_ICoreWebView2ProcessFailedEventArgs);
}
HRESULT ProcessFailedArgs::get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) {
    // The kind is fixed at construction and never changes.
    return Give(kind, value);
}

bool MoveFocusRequestedArgs::Offers(REFIID iid) const {
    return IsEqualIID(iid, IID_ICoreWebView2MoveFocusRequestedEventArgs);
}
HRESULT MoveFocusRequestedArgs::get_Reason(COREWEBVIEW2_MOVE_FOCUS_REASON* value) {
    // The reason is fixed at construction: PREVIOUS or NEXT, depending on the direction focus left
    // the page.
    return Give(reason, value);
}
HRESULT MoveFocusRequestedArgs::get_Handled(BOOL* value) {
    return Give<BOOL>(handled, value);
}
HRESULT MoveFocusRequestedArgs::put_Handled(BOOL value) {
    // Stored as bool for IsHandled. In the code shown, the raiser does not read it back.
    handled = value != FALSE;
    return S_OK;
}

} // namespace Tarnwick::WebView2Standin
