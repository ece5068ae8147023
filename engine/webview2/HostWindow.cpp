#include "engine/webview2/HostWindow.h"

#include <algorithm>
#include <utility>

namespace Tarnwick::Engine::Backend {
namespace {

constexpr const wchar_t* className = L"Tarnwick.Window";
// Posted to close once the calls in progress have returned; the timer retries while they run.
constexpr UINT closeRequest = WM_APP + 1;
constexpr UINT_PTR closeRetryTimer = 1;
constexpr UINT closeRetryMilliseconds = 10;

void RegisterClassOnce(WNDPROC procedure) {
    static const ATOM registered = [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        // The program icon (resource 1, cmake/windows/Program.rc.in), for the taskbar.
        windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(1));
        windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        // Each window paints its own background (WM_ERASEBKGND), in the documents' colour.
        windowClass.hbrBackground = nullptr;
        windowClass.lpszClassName = className;
        return ::RegisterClassExW(&windowClass);
    }();
    (void)registered;
}

RECT WorkAreaNear(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
        return monitor.rcWork;
    RECT primary{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &primary, 0);
    return primary;
}

SIZE SizeOf(const RECT& area) {
    return SIZE{area.right - area.left, area.bottom - area.top};
}

int Scale(int length, UINT dpi) {
    return ::MulDiv(length, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

} // namespace

SIZE HostWindow::MinimumSize(int width, int height, UINT dpi, SIZE workArea) {
    return SIZE{std::min(Scale(width, dpi), static_cast<int>(workArea.cx)),
                std::min(Scale(height, dpi), static_cast<int>(workArea.cy))};
}

LRESULT HostWindow::HitTestForRole(std::string_view role) {
    if (role == "caption")
        return HTCAPTION;
    if (role == "minimize")
        return HTMINBUTTON;
    if (role == "maximize")
        return HTMAXBUTTON;
    if (role == "close")
        return HTCLOSE;
    return HTCLIENT;
}

LRESULT HostWindow::HitTestForEdge(std::string_view edge) {
    struct Edge {
        std::string_view name;
        LRESULT hit;
    };
    static constexpr Edge edges[] = {
        {"n", HTTOP},    {"ne", HTTOPRIGHT},   {"e", HTRIGHT}, {"se", HTBOTTOMRIGHT},
        {"s", HTBOTTOM}, {"sw", HTBOTTOMLEFT}, {"w", HTLEFT},  {"nw", HTTOPLEFT},
    };
    for (const Edge& e : edges)
        if (e.name == edge)
            return e.hit;
    return HTNOWHERE;
}

HostWindow::HostWindow(int width, int height, int minimumWidthAt96, int minimumHeightAt96,
                       HWND ownerWindow, COLORREF color, Handlers windowHandlers)
    : owner(ownerWindow), backgroundColor(color), background(::CreateSolidBrush(color)),
      minimumWidth(minimumWidthAt96), minimumHeight(minimumHeightAt96),
      handlers(std::move(windowHandlers)) {
    RegisterClassOnce(Procedure);
    // A pop-up draws no caption (WM_NCCALCSIZE gives the frame to the client area); the system
    // menu keeps Alt+F4 and the taskbar's close. Windows starts its sizing loop, Snap and snap
    // layouts only for a window with a sizing frame; dialogues keep their size.
    const DWORD style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN |
                        (owner ? 0 : WS_THICKFRAME);
    ::CreateWindowExW(owner ? 0 : WS_EX_APPWINDOW, className, L"Tarnwick", style, CW_USEDEFAULT,
                      CW_USEDEFAULT, 0, 0, owner, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!window)
        return;
    dpi = ::GetDpiForWindow(window);
    if (dpi == 0)
        dpi = USER_DEFAULT_SCREEN_DPI;
    const RECT workArea = WorkAreaNear(owner ? owner : window);
    const SIZE room = SizeOf(workArea);
    const SIZE least = MinimumSize(minimumWidth, minimumHeight, dpi, room);
    const int outerWidth = std::min(std::max(Scale(width, dpi), static_cast<int>(least.cx)),
                                    static_cast<int>(room.cx));
    const int outerHeight = std::min(std::max(Scale(height, dpi), static_cast<int>(least.cy)),
                                     static_cast<int>(room.cy));
    // Centred over the owner, or on the work area of the monitor it starts on.
    RECT around = workArea;
    if (owner)
        ::GetWindowRect(owner, &around);
    ::SetWindowPos(window, nullptr, around.left + (around.right - around.left - outerWidth) / 2,
                   around.top + (around.bottom - around.top - outerHeight) / 2, outerWidth,
                   outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

HostWindow::~HostWindow() {
    // The owner of the handlers is going: nothing is told any more.
    handlers = Handlers{};
    if (window) {
        if (owner)
            ::EnableWindow(owner, TRUE);
        ::DestroyWindow(window);
    }
    if (background)
        ::DeleteObject(background);
}

void HostWindow::SetTitle(const std::wstring& title) {
    if (window)
        ::SetWindowTextW(window, title.c_str());
}

void HostWindow::Show() {
    if (!window)
        return;
    // A modal dialogue: its owner takes no input until the dialogue is gone.
    if (owner && modal)
        ::EnableWindow(owner, FALSE);
    ::ShowWindow(window, SW_SHOW);
    ::SetForegroundWindow(window);
}

void HostWindow::SetVisible(bool visible) {
    if (window)
        ::ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
}

void HostWindow::Minimize() {
    if (window)
        ::ShowWindow(window, SW_MINIMIZE);
}

void HostWindow::Flash() {
    if (!window)
        return;
    FLASHWINFO flash{};
    flash.cbSize = sizeof(flash);
    flash.hwnd = window;
    flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
    ::FlashWindowEx(&flash);
}

void HostWindow::ToggleMaximize() {
    if (window)
        ::ShowWindow(window, ::IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE);
}

void HostWindow::BeginMove() {
    PressNonClient(HitTestForRole("caption"));
}

void HostWindow::BeginResize(LRESULT edge) {
    if (edge >= HTLEFT && edge <= HTBOTTOMRIGHT)
        PressNonClient(edge);
}

void HostWindow::PressNonClient(LRESULT hit) {
    if (!window)
        return;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // The press went to the web view; the move or sizing loop belongs to this window.
    ::ReleaseCapture();
    ::SendMessageW(window, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit),
                   MAKELPARAM(cursor.x, cursor.y));
}

void HostWindow::SetModal(bool blocksOwner) {
    modal = blocksOwner;
    // Before it shows, Show() disables the owner; a dialogue that lets go re-enables it.
    if (owner && window && ::IsWindowVisible(window))
        ::EnableWindow(owner, modal ? FALSE : TRUE);
}

void HostWindow::RequestClose() {
    if (window)
        ::PostMessageW(window, closeRequest, 0, 0);
}

void HostWindow::RunClosingHandler() {
    if (!closingHandler || closingHandlerRun)
        return;
    closingHandlerRun = true;
    try {
        closingHandler();
    } catch (...) {
        // Closing goes on whatever the handler met; it reports its own failures.
    }
}

void HostWindow::Close() {
    if (!window)
        return;
    RunClosingHandler();
    if (!window)
        return;
    // Re-enabled first, so that the owner (not another program) becomes active again.
    if (owner)
        ::EnableWindow(owner, TRUE);
    ::DestroyWindow(window);
}

void HostWindow::Destroyed() {
    window = nullptr;
    if (owner)
        ::EnableWindow(owner, TRUE);
    if (handlers.destroyed)
        handlers.destroyed();
}

LRESULT CALLBACK HostWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<HostWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<HostWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->Destroyed();
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return self->OnMessage(message, wParam, lParam);
}

LRESULT HostWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
            return 0;
        const SIZE room = SizeOf(monitor.rcWork);
        const SIZE least = MinimumSize(minimumWidth, minimumHeight, dpi, room);
        limits->ptMinTrackSize = POINT{least.cx, least.cy};
        // Maximized, the frameless window fills the work area, not the whole screen.
        limits->ptMaxPosition = POINT{monitor.rcWork.left - monitor.rcMonitor.left,
                                      monitor.rcWork.top - monitor.rcMonitor.top};
        limits->ptMaxSize = POINT{room.cx, room.cy};
        return 0;
    }
    case WM_DPICHANGED: {
        dpi = HIWORD(wParam);
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                       suggested->right - suggested->left, suggested->bottom - suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_NCCALCSIZE:
        // The whole window is client area: no frame or caption of the system's shows.
        if (wParam)
            return 0;
        break;
    case WM_ERASEBKGND: {
        RECT area{};
        ::GetClientRect(window, &area);
        ::FillRect(reinterpret_cast<HDC>(wParam), &area, background);
        return 1;
    }
    case WM_MOVE:
        if (handlers.moved)
            handlers.moved();
        return 0;
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED && handlers.resized) {
            RECT client{};
            ::GetClientRect(window, &client);
            handlers.resized(client);
        }
        return 0;
    case WM_SETFOCUS:
        if (handlers.focused)
            handlers.focused();
        return 0;
    case WM_CLOSE:
        // The taskbar, Alt+F4 or another program asked; the document's own close comes through
        // Close(). A dialogue that must stay open ignores it; a document that asks first answers.
        if (closePrevented || (handlers.closeAsked && handlers.closeAsked()))
            return 0;
        RequestClose();
        return 0;
    case WM_QUERYENDSESSION:
        if (closePrevented)
            return FALSE;
        RunClosingHandler();
        return TRUE;
    case WM_ENDSESSION:
        if (wParam)
            Close();
        return 0;
    case closeRequest:
    case WM_TIMER:
        if (message == WM_TIMER && wParam != closeRetryTimer)
            break;
        if (handlers.busy && handlers.busy()) {
            ::SetTimer(window, closeRetryTimer, closeRetryMilliseconds, nullptr);
            return 0;
        }
        ::KillTimer(window, closeRetryTimer);
        Close();
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace Tarnwick::Engine::Backend
