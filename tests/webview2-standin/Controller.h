/*
 * Declares the controller: a COM object over a shared PageSession that owns one WebView and caches
 * the window-facing state the app sets. Offers names the two controller interfaces it answers for,
 * and Usable is the guard the members run before they touch the page.
 */
#pragma once

#include "ComObject.h"
#include "PageSession.h"
#include "Unimplemented.h"
#include "WebView.h"

#include <memory>

namespace Tarnwick::WebView2Standin {

// ICoreWebView2Controller2: the view's place in the app's window (a child window of the parent,
// and the page's size in Chromium), its focus, background and end.
class Controller final : public ComObject<Controller, Unimplemented_ICoreWebView2Controller2> {
public:
    Controller(std::shared_ptr<PageSession> page, HWND parent);
    ~Controller() override;
    bool Offers(REFIID iid) const;

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override;
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override;
    HRESULT STDMETHODCALLTYPE
    add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* handler,
                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override;
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override;

private:
    HRESULT Usable() const;
    std::shared_ptr<PageSession> page;
    ComPtr<WebView> view;
    HWND parent;
    // Holds a zero rectangle until put_Bounds is called.
    RECT bounds{};
    // Stays hidden until put_IsVisible is called.
    bool visible = false;
    // Starts opaque white, with all four channels at 255.
    COREWEBVIEW2_COLOR background{255, 255, 255, 255};
};

} // namespace Tarnwick::WebView2Standin
