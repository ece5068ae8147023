#include "app/AppState.h"
#include "common/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Every test program runs with its own HOME and XDG_DATA_HOME, so no test can write into the
// real home folder, and with the test thread as the UI thread (errors are reported there).
class IsolatedHome : public ::testing::Environment {
public:
    void SetUp() override {
        folder = std::make_unique<Tarnwick::Testing::TempFolder>();
        ::setenv("HOME", folder->Path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (*folder / "data").c_str(), 1);
        Tarnwick::MainThreadId = std::this_thread::get_id();
    }
    void TearDown() override { folder.reset(); }

private:
    std::unique_ptr<Tarnwick::Testing::TempFolder> folder;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new IsolatedHome);
    return RUN_ALL_TESTS();
}
