/*
 * Implements the controller over a PageSession shared with its WebView. The constructor creates
 * the controller's one WebView on the same session and registers itself as the session's
 * controller. Most members first call Usable, which checks the calling thread and that the page is
 * still open, then forward to the session. Visibility, bounds and background are cached here, so
 * the getters answer without asking the page. Releasing the last reference unregisters the
 * controller and closes the page.
 */
#include "Controller.h"

namespace Tarnwick::WebView2Standin {

Controller::Controller(std::shared_ptr<PageSession> session, HWND parentWindow)
    : page(std::move(session)), view(ComPtr<WebView>::Adopt(MakeComObject<WebView>(page))),
      parent(parentWindow) {
    // This raw back pointer is cleared again in the destructor before the page is closed.
    page->controller = this;
}

Controller::~Controller() {
    // The last reference to a controller closes it, as with WebView2.
    page->controller = nullptr;
    page->Close();
}

bool Controller::Offers(REFIID iid) const {
    return IsEqualIID(iid, IID_ICoreWebView2Controller) ||
           IsEqualIID(iid, IID_ICoreWebView2Controller2);
}

// The thread check comes first, so a wrong-thread call reports that error even on a closed page. A
// closed page then gives ERROR_INVALID_STATE as an HRESULT.
HRESULT Controller::Usable() const {
    if (const HRESULT thread = CheckThread(); FAILED(thread))
        return thread;
    return page->IsClosed() ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
}

HRESULT Controller::get_IsVisible(BOOL* value) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    if (!value)
        return E_POINTER;
    *value = visible;
    return S_OK;
}

HRESULT Controller::put_IsVisible(BOOL value) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    // Any nonzero BOOL counts as visible and is stored as true.
    visible = value != FALSE;
    page->SetVisible(visible);
    return S_OK;
}

HRESULT Controller::get_Bounds(RECT* value) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    if (!value)
        return E_POINTER;
    *value = bounds;
    return S_OK;
}

HRESULT Controller::put_Bounds(RECT value) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    bounds = value;
    page->SetBounds(bounds);
    return S_OK;
}

// Zoom always reads 1.0, and nothing here changes it.
HRESULT Controller::get_ZoomFactor(double* factor) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    if (!factor)
        return E_POINTER;
    *factor = 1.0;
    return S_OK;
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    page->TakeFocus();
    return S_OK;
}

HRESULT Controller::get_ParentWindow(HWND* value) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    if (!value)
        return E_POINTER;
    *value = parent;
    return S_OK;
}

// Does nothing beyond the thread and closed-page checks, and returns their result.
HRESULT Controller::NotifyParentWindowPositionChanged() {
    return Usable();
}

// Checks only the thread, so a second Close still goes to the session and returns S_OK.
HRESULT Controller::Close() {
    if (const HRESULT thread = CheckThread(); FAILED(thread))
        return thread;
    page->Close();
    return S_OK;
}

// Works even after Close, handing out the same WebView each time with a reference added for the
// caller.
HRESULT Controller::get_CoreWebView2(ICoreWebView2** value) {
    if (const HRESULT thread = CheckThread(); FAILED(thread))
        return thread;
    if (!value)
        return E_POINTER;
    view->AddRef();
    *value = view.Get();
    return S_OK;
}

HRESULT Controller::add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* handler,
                                           EventRegistrationToken* token) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    return page->moveFocusRequested.Add(handler, token);
}

// Removal needs only the right thread, so handlers can still be removed after the page has closed.
HRESULT Controller::remove_MoveFocusRequested(EventRegistrationToken token) {
    if (const HRESULT thread = CheckThread(); FAILED(thread))
        return thread;
    return page->moveFocusRequested.Remove(token);
}

HRESULT Controller::get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    if (!value)
        return E_POINTER;
    *value = background;
    return S_OK;
}

HRESULT Controller::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) {
    if (const HRESULT usable = Usable(); FAILED(usable))
        return usable;
    // The cached colour changes only when the page accepts the new value, so the getter reports
    // the last accepted one.
    const HRESULT result = page->SetBackground(value);
    if (SUCCEEDED(result))
        background = value;
    return result;
}

} // namespace Tarnwick::WebView2Standin
