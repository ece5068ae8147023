#include "GuiSession.h"
#include "common/Programs.h"
#include "common/TempFolder.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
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

TEST(Executable, ShowsItsWindowAndExitsZeroWhenTheWindowManagerClosesIt) {
    VirtualDisplay display(true);
    display.MakeCurrent();
    std::string windowClass;
    std::thread closer([&windowClass] {
        // Wait for the window to be managed, then ask the window manager to close it.
        for (int i = 0; i < 200; ++i) {
            if (RunToEnd({"wmctrl", "-l"}).output.find(" Tarnwick\n") != std::string::npos) {
                // The desktop finds the window's entry and icon by its class.
                const std::string id =
                    RunToEnd({"xdotool", "search", "--name", "^Tarnwick$"}).output;
                windowClass =
                    RunToEnd({"xprop", "-id", id.substr(0, id.find('\n')), "WM_CLASS"}).output;
                RunToEnd({"wmctrl", "-c", "Tarnwick"});
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "no window titled Tarnwick appeared";
    });
    const auto started = std::chrono::steady_clock::now();
    const Finished run = RunToEnd({TARNWICK_EXECUTABLE});
    closer.join();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
    EXPECT_EQ(windowClass,
              "WM_CLASS(STRING) = \"com.brackenholt.Tarnwick\", \"com.brackenholt.Tarnwick\"\n");
}

} // namespace
} // namespace Tarnwick::Testing
