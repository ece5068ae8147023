#include "common/DataFolder.h"
#include "common/TempFolder.h"
#include "support/MainThread.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// Every test program runs with its own HOME and data folder (XDG_DATA_HOME on POSIX), so no
// test can write into the real home folder, and with the test thread as the UI thread (errors are
// reported there).
std::unique_ptr<Tarnwick::Testing::TempFolder> testHome;

// At exit, after what tests left to static destruction (a window manager writes its log into
// HOME when it is stopped), so the folder is not made again behind the removal.
void RemoveTestHome() {
    testHome.reset();
}

class IsolatedHome : public ::testing::Environment {
public:
    void SetUp() override {
        testHome = std::make_unique<Tarnwick::Testing::TempFolder>();
        Tarnwick::Testing::Platform::SetEnvironment("HOME", testHome->Path().c_str());
        Tarnwick::Testing::UseDataFolder(*testHome / "data");
        Tarnwick::MainThreadId = std::this_thread::get_id();
    }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new IsolatedHome);
    std::atexit(RemoveTestHome);
    return RUN_ALL_TESTS();
}
