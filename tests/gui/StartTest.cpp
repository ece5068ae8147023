#include "engine/Engine.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace Tarnwick::Testing {
namespace {

// Without any display the engine does not start, says why, and the process ends with -1 as the
// app's entry does with the text.
TEST(EngineStartDeathTest, NoDisplayIsAClearErrorAndExitCodeMinusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("GDK_BACKEND", "x11,wayland", 1);
            if (const auto error = Engine::Start("/tests/")) {
                std::fprintf(stderr, "%s\n", error->c_str());
                std::exit(-1);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "needs a graphical display");
}

} // namespace
} // namespace Tarnwick::Testing
