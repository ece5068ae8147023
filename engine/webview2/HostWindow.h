#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <windows.h>

namespace Tarnwick::Engine::Backend {

// One undecorated top-level Win32 window (the document draws its own bar) and its close path;
// the web view is a child the owner places with `resized`. Usable without a web view (tests).
//
// Closing: WM_CLOSE (the close of the taskbar, Alt+F4) is ignored while PreventClose(true) holds;
// otherwise `closeAsked` may take it over (a document that asks first), or it closes the one
// way, Close(): the closing handler runs once, then the window is destroyed. WM_QUERYENDSESSION
// runs the closing handler (the session may end without another message) and answers FALSE while
// PreventClose holds; WM_ENDSESSION closes. While `busy` says so (script calls are being answered),
// a close waits for them.
class HostWindow {
public:
    struct Handlers {
        // The client area's new size (never the empty one of a minimized window: the page keeps
        // its last size, so nothing flashes when the window comes back).
        std::function<void(const RECT& client)> resized;
        // The window moved on the screen.
        std::function<void()> moved;
        std::function<void()> destroyed;
        std::function<bool()> busy;
        std::function<void()> focused;
        // A user asked to close (WM_CLOSE); true when someone else answers the request.
        std::function<bool()> closeAsked;
    };

    // A hidden window of width x height at 96 DPI (scaled to the window's DPI), never smaller
    // than the minimum size nor larger than the work area of its monitor, painted `background`
    // until its page draws; with an owner, a dialogue over it, modal until SetModal(false) (the
    // owner is disabled while the dialogue shows and is modal). A window without an owner has a
    // sizing frame, which the client area covers: the system's sizing loop, Snap and snap layouts
    // work with it, and the document draws every pixel.
    HostWindow(int width, int height, int minimumWidth, int minimumHeight, HWND owner,
               COLORREF background, Handlers handlers);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND Handle() const { return window; }
    bool IsOpen() const { return window != nullptr; }
    UINT Dpi() const { return dpi; }
    COLORREF BackgroundColor() const { return backgroundColor; }

    void SetTitle(const std::wstring& title);
    void Show();
    void SetVisible(bool visible);
    void Minimize();
    void ToggleMaximize();
    // Flashes the taskbar button until the window comes to the front (asks for attention).
    void Flash();
    // Starts the system's move loop as a press on a caption does.
    void BeginMove();
    // Starts the system's sizing loop from the edge a hit-test code names (HTLEFT...
    // HTBOTTOMRIGHT); any other code does nothing.
    void BeginResize(LRESULT edge);
    // For a dialogue: whether its owner takes input meanwhile (false) or waits (true).
    void SetModal(bool modal);

    void SetClosingHandler(std::function<void()> handler) { closingHandler = std::move(handler); }
    void PreventClose(bool prevent) { closePrevented = prevent; }
    // Closes once the calls in progress have returned.
    void RequestClose();
    // Runs the closing handler (once), then destroys the window.
    void Close();

    // The minimum outer size at a DPI (96 is 100 %), never more than the monitor's work area
    // holds (a large scale on a small screen): below it the document scrolls.
    static SIZE MinimumSize(int minimumWidth, int minimumHeight, UINT dpi, SIZE workArea);
    // The non-client hit-test code a window role acts as (HTCLIENT for other names).
    static LRESULT HitTestForRole(std::string_view role);
    // The sizing hit-test code of a resize edge ("n", "ne", ... "nw"; HTNOWHERE for other names).
    static LRESULT HitTestForEdge(std::string_view edge);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void RunClosingHandler();
    // Hands a press at the cursor to the system as one on the non-client part `hit`.
    void PressNonClient(LRESULT hit);
    void Destroyed();

    HWND window = nullptr;
    HWND owner = nullptr;
    COLORREF backgroundColor;
    HBRUSH background = nullptr;
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
    int minimumWidth;
    int minimumHeight;
    Handlers handlers;
    std::function<void()> closingHandler;
    bool closingHandlerRun = false;
    bool closePrevented = false;
    bool modal = true;
};

} // namespace Tarnwick::Engine::Backend
