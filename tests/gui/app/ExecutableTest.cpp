#include "GuiSession.h"
#include "common/Programs.h"
#include "common/TempFolder.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <glib.h>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace Tarnwick::Testing {
namespace {

using namespace std::chrono_literals;

TEST(Executable, WithoutDisplaySaysSoAndExitsMinusOne) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const Finished run = RunToEnd({TARNWICK_EXECUTABLE});
    if (!saved.empty())
        ::setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_NE(run.output.find("Tarnwick cannot start"), std::string::npos) << run.output;
}

// Until the window shows its document (more than a blank page): by then the web process has
// started and said whatever it says at its start.
void WaitUntilPainted(const std::string& windowId) {
    for (int i = 0; i < 200; ++i) {
        const Finished colours = RunToEnd(
            {"import", "-window", windowId, "-resize", "64x64!", "-format", "%k", "info:"});
        if (colours.exitCode == 0 && std::atoi(colours.output.c_str()) > 8)
            return;
        std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "the window never showed its document";
}

struct ClosedRun {
    Finished run;
    std::string windowClass;
    std::string appMappings; // the app process's /proc/<pid>/maps while it showed its document
};

// Runs the executable on the current display until its window is managed, then has the window
// manager close it.
ClosedRun RunUntilTheWindowManagerClosesIt() {
    ClosedRun closed;
    std::thread closer([&closed] {
        for (int i = 0; i < 200; ++i) {
            if (RunToEnd({"wmctrl", "-l"}).output.find(" Tarnwick\n") != std::string::npos) {
                // The desktop finds the window's entry and icon by its class.
                const std::string found =
                    RunToEnd({"xdotool", "search", "--name", "^Tarnwick$"}).output;
                const std::string id = found.substr(0, found.find('\n'));
                closed.windowClass = RunToEnd({"xprop", "-id", id, "WM_CLASS"}).output;
                WaitUntilPainted(id);
                // Left empty when the pid cannot be told: a throw here would end the whole
                // program, the window still open; the test then fails on the empty maps.
                const std::string pid = RunToEnd({"xdotool", "getwindowpid", id}).output;
                const std::string maps = "/proc/" + pid.substr(0, pid.find('\n')) + "/maps";
                if (!pid.empty() && FileExists(maps))
                    closed.appMappings = ReadFileBytes(maps);
                RunToEnd({"wmctrl", "-c", "Tarnwick"});
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "no window titled Tarnwick appeared";
    });
    closed.run = RunToEnd({TARNWICK_EXECUTABLE});
    closer.join();
    return closed;
}

TEST(Executable, ShowsItsWindowAndExitsZeroWhenTheWindowManagerClosesIt) {
    VirtualDisplay display(true);
    display.MakeCurrent();
    const auto started = std::chrono::steady_clock::now();
    const ClosedRun closed = RunUntilTheWindowManagerClosesIt();
    EXPECT_EQ(closed.run.exitCode, 0) << closed.run.output;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
    EXPECT_EQ(closed.windowClass,
              "WM_CLASS(STRING) = \"com.brackenholt.Tarnwick\", \"com.brackenholt.Tarnwick\"\n");
}

// Drawing with cairo, the window's own process never starts GL: no GL driver (with LLVM, tens of
// megabytes) is loaded into it, though the web process still loads one.
TEST(Executable, TheAppProcessLoadsNoGlDriver) {
    VirtualDisplay display(true);
    display.MakeCurrent();
    // As on a desktop where the user chose no renderer.
    const ScopedEnv renderer("GSK_RENDERER", nullptr);
    const ScopedEnv dmabuf("WEBKIT_DISABLE_DMABUF_RENDERER", nullptr);
    const ScopedEnv gdkDebug("GDK_DEBUG", nullptr);
    const ScopedEnv renderNode("WEBKIT_WEB_RENDER_DEVICE_FILE", nullptr);
    const ClosedRun closed = RunUntilTheWindowManagerClosesIt();
    EXPECT_EQ(closed.run.exitCode, 0) << closed.run.output;
    ASSERT_NE(closed.appMappings.find("libwebkitgtk"), std::string::npos) << "not the app's maps";
    for (const char* driver : {"libEGL_mesa", "_dri.so", "libLLVM"})
        EXPECT_EQ(closed.appMappings.find(driver), std::string::npos) << driver;
}

// A desktop without a session bus (a kiosk, a plain X server) has no accessibility bus either:
// a normal start and close says nothing, from the app or its web process.
TEST(Executable, SaysNothingWithoutASessionBus) {
    VirtualDisplay display(true);
    display.MakeCurrent();
    // Accessibility as a user's desktop leaves it: on, looked for on the session bus.
    const ScopedEnv accessibility("GTK_A11Y", nullptr);
    const ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", nullptr);
    TempFolder folder;
    const struct {
        const char* what;
        std::optional<std::string> address;
    } cases[] = {
        {"an address nobody listens on", "unix:path=" + (folder / "no-bus")},
        {"no address", std::nullopt},
    };
    gchar* launcher = g_find_program_in_path("dbus-launch");
    const bool canStartABus = launcher != nullptr;
    g_free(launcher);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.address && canStartABus)
            GTEST_SKIP() << "dbus-launch is installed: GLib would start a session bus";
        const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", c.address ? c.address->c_str() : nullptr);
        const ClosedRun closed = RunUntilTheWindowManagerClosesIt();
        EXPECT_EQ(closed.run.exitCode, 0);
        EXPECT_EQ(closed.run.output, "");
    }
}

} // namespace
} // namespace Tarnwick::Testing
