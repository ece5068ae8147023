#include "engine/webview2/HostWindow.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace Tarnwick::Testing {
namespace {

using Engine::Backend::HostWindow;

// Dispatches what is queued for a while (posted close requests, the busy retry timer).
void PumpFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void PumpUntilClosed(const HostWindow& window) {
    for (int i = 0; i < 200 && window.IsOpen(); ++i)
        PumpFor(std::chrono::milliseconds(10));
}

SIZE MinimumTrackSize(HWND window) {
    MINMAXINFO limits{};
    ::SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    return SIZE{limits.ptMinTrackSize.x, limits.ptMinTrackSize.y};
}

// A main window as the engine makes it, counting what it is told.
struct Counted {
    int closingHandlerRuns = 0;
    int destroyedCalls = 0;
    int closeRequestsTaken = 0;
    bool busy = false;
    bool documentAsks = false;
    std::vector<RECT> sizes;
    int moves = 0;
    std::unique_ptr<HostWindow> window;

    explicit Counted(HWND owner = nullptr) {
        HostWindow::Handlers handlers;
        handlers.destroyed = [this] { ++destroyedCalls; };
        handlers.busy = [this] { return busy; };
        handlers.closeAsked = [this] {
            closeRequestsTaken += documentAsks ? 1 : 0;
            return documentAsks;
        };
        handlers.resized = [this](const RECT& client) { sizes.push_back(client); };
        handlers.moved = [this] { ++moves; };
        window = std::make_unique<HostWindow>(owner ? 360 : 490, owner ? 360 : 470, owner ? 0 : 490,
                                              owner ? 0 : 470, owner, RGB(0x1b, 0x27, 0x31),
                                              std::move(handlers));
        window->SetClosingHandler([this] { ++closingHandlerRuns; });
    }
};

TEST(HostWindowSize, MinimumScalesWithTheDpiAsFarAsTheWorkAreaHoldsIt) {
    struct Case {
        UINT dpi;
        SIZE workArea;
        LONG width;
        LONG height;
    };
    const SIZE large{3840, 2160};
    for (const Case c :
         {Case{96, large, 490, 470}, Case{120, large, 613, 588}, Case{144, large, 735, 705},
          Case{192, large, 980, 940},
          // A small screen (or a large scale on it): the work area is the limit.
          Case{96, SIZE{800, 600}, 490, 470}, Case{192, SIZE{800, 600}, 800, 600},
          Case{192, SIZE{1024, 720}, 980, 720}, Case{96, SIZE{480, 400}, 480, 400}}) {
        const SIZE least = HostWindow::MinimumSize(490, 470, c.dpi, c.workArea);
        EXPECT_EQ(least.cx, c.width) << c.dpi << " dpi on " << c.workArea.cx;
        EXPECT_EQ(least.cy, c.height) << c.dpi << " dpi on " << c.workArea.cx;
    }
}

SIZE WorkAreaOf(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    return SIZE{monitor.rcWork.right - monitor.rcWork.left,
                monitor.rcWork.bottom - monitor.rcWork.top};
}

TEST(HostWindowSize, TheWindowKeepsItsMinimumAtItsDpiAndAfterADpiChange) {
    Counted main;
    const HWND window = main.window->Handle();
    ASSERT_NE(window, nullptr);
    const SIZE room = WorkAreaOf(window);
    ASSERT_GT(room.cx, 980) << "the test display is too small for 200 %";
    ASSERT_GT(room.cy, 940) << "the test display is too small for 200 %";
    const SIZE first = HostWindow::MinimumSize(490, 470, main.window->Dpi(), room);
    EXPECT_EQ(MinimumTrackSize(window).cx, first.cx);
    EXPECT_EQ(MinimumTrackSize(window).cy, first.cy);
    RECT outer{};
    ::GetWindowRect(window, &outer);
    EXPECT_GE(outer.right - outer.left, first.cx);
    EXPECT_GE(outer.bottom - outer.top, first.cy);

    // Moved to a monitor at 200 %: the system suggests a rectangle, the minimum doubles.
    RECT suggested{100, 50, 100 + 980, 50 + 940};
    ::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(192, 192),
                   reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(main.window->Dpi(), 192u);
    EXPECT_EQ(MinimumTrackSize(window).cx, 980);
    EXPECT_EQ(MinimumTrackSize(window).cy, 940);
    ::GetWindowRect(window, &outer);
    EXPECT_EQ(outer.right - outer.left, 980);
    EXPECT_EQ(outer.bottom - outer.top, 940);

    // And back to 100 %.
    RECT back{100, 50, 100 + 490, 50 + 470};
    ::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(MinimumTrackSize(window).cx, 490);
    EXPECT_EQ(MinimumTrackSize(window).cy, 470);

    // At 400 % the minimum would not fit the screen: it is the work area, no more.
    ASSERT_LT(room.cx, 1960) << "the test display is too large for the clamp";
    ASSERT_LT(room.cy, 1880) << "the test display is too large for the clamp";
    RECT huge{0, 0, 1960, 1880};
    ::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(384, 384), reinterpret_cast<LPARAM>(&huge));
    EXPECT_EQ(MinimumTrackSize(window).cx, room.cx);
    EXPECT_EQ(MinimumTrackSize(window).cy, room.cy);
}

TEST(HostWindowSize, TheFirstSizeFitsTheWorkArea) {
    const SIZE room = WorkAreaOf(nullptr);
    HostWindow::Handlers none;
    HostWindow oversized(room.cx + 500, room.cy + 300, 490, 470, nullptr, RGB(0, 0, 0),
                         std::move(none));
    RECT outer{};
    ::GetWindowRect(oversized.Handle(), &outer);
    EXPECT_LE(outer.right - outer.left, room.cx);
    EXPECT_LE(outer.bottom - outer.top, room.cy);
}

TEST(HostWindowFrame, TheMainWindowHasASizingFrameThatItsClientAreaCovers) {
    // Windows starts its sizing loop, Snap and snap layouts only for a window with a sizing
    // frame; the document still draws every pixel. Dialogues keep their size.
    Counted main;
    Counted dialogue(main.window->Handle());
    struct Case {
        const char* name;
        HWND window;
        bool sizingFrame;
    };
    for (const Case& c : {Case{"main", main.window->Handle(), true},
                          Case{"dialogue", dialogue.window->Handle(), false}}) {
        const LONG_PTR style = ::GetWindowLongPtrW(c.window, GWL_STYLE);
        EXPECT_EQ((style & WS_THICKFRAME) != 0, c.sizingFrame) << c.name;
        EXPECT_EQ(style & WS_CAPTION, 0) << c.name;
        RECT outer{};
        RECT client{};
        ::GetWindowRect(c.window, &outer);
        ::GetClientRect(c.window, &client);
        EXPECT_EQ(client.right, outer.right - outer.left) << c.name;
        EXPECT_EQ(client.bottom, outer.bottom - outer.top) << c.name;
    }
}

TEST(HostWindowFrame, MovesAreToldAndAMinimizedWindowKeepsItsPagesSize) {
    Counted main;
    main.window->Show();
    const int moves = main.moves;
    ::SetWindowPos(main.window->Handle(), nullptr, 30, 40, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_GT(main.moves, moves);

    const std::size_t sized = main.sizes.size();
    main.window->Minimize();
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(::IsIconic(main.window->Handle()));
    for (std::size_t i = sized; i < main.sizes.size(); ++i)
        EXPECT_GT(main.sizes[i].right - main.sizes[i].left, 0) << "an empty page size was set";
}

TEST(HostWindowRoles, EachRoleActsAsItsNonClientPart) {
    EXPECT_EQ(HostWindow::HitTestForRole("caption"), HTCAPTION);
    EXPECT_EQ(HostWindow::HitTestForRole("minimize"), HTMINBUTTON);
    EXPECT_EQ(HostWindow::HitTestForRole("maximize"), HTMAXBUTTON);
    EXPECT_EQ(HostWindow::HitTestForRole("close"), HTCLOSE);
    EXPECT_EQ(HostWindow::HitTestForRole("Caption"), HTCLIENT);
    EXPECT_EQ(HostWindow::HitTestForRole(""), HTCLIENT);

    // Without a role the window's own area is the document's: no part of it drags.
    Counted main;
    RECT outer{};
    ::GetWindowRect(main.window->Handle(), &outer);
    const LRESULT inside = ::SendMessageW(main.window->Handle(), WM_NCHITTEST, 0,
                                          MAKELPARAM(outer.left + 20, outer.top + 5));
    EXPECT_EQ(inside, HTCLIENT);
}

TEST(HostWindowRoles, EachResizeEdgeIsItsSizingBorder) {
    struct Case {
        const char* edge;
        LRESULT hit;
    };
    for (const Case c :
         {Case{"n", HTTOP}, Case{"ne", HTTOPRIGHT}, Case{"e", HTRIGHT}, Case{"se", HTBOTTOMRIGHT},
          Case{"s", HTBOTTOM}, Case{"sw", HTBOTTOMLEFT}, Case{"w", HTLEFT}, Case{"nw", HTTOPLEFT},
          Case{"", HTNOWHERE}, Case{"N", HTNOWHERE}, Case{"north", HTNOWHERE},
          Case{"en", HTNOWHERE}, Case{"caption", HTNOWHERE}})
        EXPECT_EQ(HostWindow::HitTestForEdge(c.edge), c.hit) << '"' << c.edge << '"';
}

// What reaches a window's procedure as a press on its frame, recorded instead of starting the
// system's loop (which needs a pressed button).
struct WatchedPresses {
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCLBUTTONDOWN) {
            pressed.push_back(static_cast<LRESULT>(wParam));
            return 0;
        }
        return ::CallWindowProcW(original, window, message, wParam, lParam);
    }
    static inline WNDPROC original = nullptr;
    static inline std::vector<LRESULT> pressed;
};

TEST(HostWindowRoles, OnlyAnEdgeStartsASizingLoop) {
    Counted main;
    WatchedPresses::pressed.clear();
    WatchedPresses::original = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(main.window->Handle(), GWLP_WNDPROC,
                            reinterpret_cast<LONG_PTR>(&WatchedPresses::Procedure)));
    for (const char* edge : {"se", "w", "n", "", "x", "caption"})
        main.window->BeginResize(HostWindow::HitTestForEdge(edge));
    main.window->BeginResize(HTCAPTION);
    main.window->BeginResize(HTCLOSE);
    ::SetWindowLongPtrW(main.window->Handle(), GWLP_WNDPROC,
                        reinterpret_cast<LONG_PTR>(WatchedPresses::original));
    EXPECT_EQ(WatchedPresses::pressed, (std::vector<LRESULT>{HTBOTTOMRIGHT, HTLEFT, HTTOP}));
}

TEST(HostWindowClosing, CloseMessageRunsTheClosingHandlerOnceAndDestroys) {
    Counted main;
    ::SendMessageW(main.window->Handle(), WM_CLOSE, 0, 0);
    PumpUntilClosed(*main.window);
    EXPECT_FALSE(main.window->IsOpen());
    EXPECT_EQ(main.closingHandlerRuns, 1);
    EXPECT_EQ(main.destroyedCalls, 1);
    // Closing again does nothing.
    main.window->Close();
    EXPECT_EQ(main.closingHandlerRuns, 1);
}

TEST(HostWindowClosing, PreventCloseIgnoresTheCloseMessageButNotTheProgramsClose) {
    Counted dialog;
    dialog.window->PreventClose(true);
    ::SendMessageW(dialog.window->Handle(), WM_CLOSE, 0, 0);
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(dialog.window->IsOpen());
    EXPECT_EQ(dialog.closingHandlerRuns, 0);

    dialog.window->Close(); // the document's own view.close
    EXPECT_FALSE(dialog.window->IsOpen());
    EXPECT_EQ(dialog.closingHandlerRuns, 1);
}

TEST(HostWindowClosing, AUsersCloseGoesToTheDocumentThatAsks) {
    Counted main;
    main.documentAsks = true;
    ::SendMessageW(main.window->Handle(), WM_CLOSE, 0, 0);
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(main.window->IsOpen());
    EXPECT_EQ(main.closeRequestsTaken, 1);
    EXPECT_EQ(main.closingHandlerRuns, 0);

    // The document answers by closing (no handler of its kept the window).
    main.window->Close();
    EXPECT_FALSE(main.window->IsOpen());
    EXPECT_EQ(main.closingHandlerRuns, 1);

    // A prevented close is not even offered to the document.
    Counted dialog;
    dialog.documentAsks = true;
    dialog.window->PreventClose(true);
    ::SendMessageW(dialog.window->Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(dialog.closeRequestsTaken, 0);
    EXPECT_TRUE(dialog.window->IsOpen());
}

TEST(HostWindowClosing, ACloseWaitsForTheCallsInProgress) {
    Counted main;
    main.busy = true;
    ::SendMessageW(main.window->Handle(), WM_CLOSE, 0, 0);
    PumpFor(std::chrono::milliseconds(150));
    EXPECT_TRUE(main.window->IsOpen());
    EXPECT_EQ(main.closingHandlerRuns, 0);
    main.busy = false;
    PumpUntilClosed(*main.window);
    EXPECT_FALSE(main.window->IsOpen());
    EXPECT_EQ(main.closingHandlerRuns, 1);
}

TEST(HostWindowClosing, EndOfSessionRunsTheClosingHandlerBeforeAgreeing) {
    Counted main;
    EXPECT_EQ(::SendMessageW(main.window->Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_EQ(main.closingHandlerRuns, 1);
    EXPECT_TRUE(main.window->IsOpen());
    // The session ends: the window goes without running the handler twice.
    ::SendMessageW(main.window->Handle(), WM_ENDSESSION, TRUE, 0);
    EXPECT_FALSE(main.window->IsOpen());
    EXPECT_EQ(main.closingHandlerRuns, 1);
    EXPECT_EQ(main.destroyedCalls, 1);
}

TEST(HostWindowClosing, EndOfSessionIsRefusedWhileCloseIsPrevented) {
    Counted dialog;
    dialog.window->PreventClose(true);
    EXPECT_EQ(::SendMessageW(dialog.window->Handle(), WM_QUERYENDSESSION, 0, 0), FALSE);
    EXPECT_EQ(dialog.closingHandlerRuns, 0);
    // A cancelled end of session leaves the window as it was.
    ::SendMessageW(dialog.window->Handle(), WM_ENDSESSION, FALSE, 0);
    EXPECT_TRUE(dialog.window->IsOpen());
}

TEST(HostWindowDialogue, TheOwnerTakesNoInputWhileItsDialogueIsOpen) {
    Counted main;
    main.window->Show();
    Counted dialogue(main.window->Handle());
    dialogue.window->Show();
    EXPECT_FALSE(::IsWindowEnabled(main.window->Handle()));
    EXPECT_EQ(::GetWindow(dialogue.window->Handle(), GW_OWNER), main.window->Handle());
    dialogue.window->Close();
    EXPECT_TRUE(::IsWindowEnabled(main.window->Handle()));
    EXPECT_TRUE(main.window->IsOpen());
}

TEST(HostWindowDialogue, ADialogueThatIsNotModalLeavesItsOwnerFree) {
    Counted main;
    main.window->Show();
    Counted dialogue(main.window->Handle());
    // Set before it shows: the owner is never disabled.
    dialogue.window->SetModal(false);
    dialogue.window->Show();
    EXPECT_TRUE(::IsWindowEnabled(main.window->Handle()));
    dialogue.window->SetModal(true);
    EXPECT_FALSE(::IsWindowEnabled(main.window->Handle()));
    dialogue.window->SetModal(false);
    EXPECT_TRUE(::IsWindowEnabled(main.window->Handle()));
    // Still owned: it stays over its owner and goes with it.
    EXPECT_EQ(::GetWindow(dialogue.window->Handle(), GW_OWNER), main.window->Handle());
    dialogue.window->SetModal(true);
    dialogue.window->Close();
    EXPECT_TRUE(::IsWindowEnabled(main.window->Handle()));

    // A window without an owner has nobody to block.
    main.window->SetModal(true);
    EXPECT_TRUE(::IsWindowEnabled(main.window->Handle()));
}

} // namespace
} // namespace Tarnwick::Testing
