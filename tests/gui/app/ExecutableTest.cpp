#include "GuiSession.h"
#include "common/TempFolder.h"
#include "support/PosixHandles.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Tarnwick::Testing {
namespace {

using namespace std::chrono_literals;

// Runs a program with the current environment; returns its output and exit status.
struct Finished {
    int exitCode;
    std::string output;
};
Finished RunToEnd(const std::vector<std::string>& argv) {
    TempFolder folder;
    const std::string outputPath = folder / "output";
    SpawnFileActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), 1, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(actions.Get(), 1, 2);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], actions.Get(), nullptr, args.data(), environ);
    if (spawned != 0)
        return {-1000 - spawned, ""};
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), ReadFileBytes(outputPath)};
}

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
    std::thread closer([] {
        // Wait for the window to be managed, then ask the window manager to close it.
        for (int i = 0; i < 200; ++i) {
            if (RunToEnd({"wmctrl", "-l"}).output.find(" Tarnwick\n") != std::string::npos) {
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
}

} // namespace
} // namespace Tarnwick::Testing
