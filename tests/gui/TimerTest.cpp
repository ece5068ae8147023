#include "GuiSession.h"
#include "engine/webkitgtk/NativeHandles.h"

#include <gtk/gtk.h>

namespace Tarnwick::Testing {
namespace {

using Engine::Value;

// A one-second interval timer must keep ticking while its window is minimized or hidden (the
// snapshot countdown runs then). Hidden-page timer throttling would stretch the ticks to several
// seconds apart
// once the page has been hidden for a while.
class TimerTest : public GuiTestWithWindowManager {
protected:
    void ExpectTicksKeepPace(const std::function<void()>& hide) {
        OpenMain("timer.html");
        hide();
        ASSERT_TRUE(PumpUntil(
            [&] { return Eval("return document.visibilityState;") == Value::String("hidden"); },
            std::chrono::seconds(5)))
            << "the page never became hidden";
        const int before = Eval("return window.ticks.length;").ToInt();
        PumpFor(std::chrono::milliseconds(12500));
        const int ticks = Eval("return window.ticks.length;").ToInt() - before;
        const int longestGap =
            Eval("const t = window.ticks.slice(" + std::to_string(before) +
                 "); let gap = 0; for (let i = 1; i < t.length; ++i) gap = Math.max(gap, "
                 "t[i] - t[i - 1]); return gap;")
                .ToInt();
        // Twelve ticks are due. Throttling starts after some seconds and then lets ticks fall
        // 2 s and more apart (9 ticks in this time); a loaded machine delays a tick a little.
        EXPECT_GE(ticks, 11);
        EXPECT_LT(longestGap, 1700);
    }
};

TEST_F(TimerTest, KeepsTickingWhileMinimized) {
    ExpectTicksKeepPace([&] {
        main->Minimize();
        GdkSurface* surface =
            gtk_native_get_surface(GTK_NATIVE(Engine::Backend::NativeWindow(*main)));
        EXPECT_TRUE(PumpUntil([&] {
            return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) !=
                   0;
        }));
    });
}

TEST_F(TimerTest, KeepsTickingWhileHidden) {
    ExpectTicksKeepPace([&] { main->SetVisible(false); });
}

} // namespace
} // namespace Tarnwick::Testing
