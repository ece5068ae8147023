// What only POSIX can put in the settings file's place: a FIFO, a link to a device, a file the
// process may not read.
#include "SettingsFiles.h"
#include "common/ErrorLog.h"
#include "config/SettingsReader.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

class SettingsFileKinds : public ::testing::Test {
protected:
    OwnDataFolder dataFolder;
    const std::string path = SettingsFilePath();
    void SetUp() override {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    }
};

TEST_F(SettingsFileKinds, AFifoIsRefusedWithoutWaitingForAWriter) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Should the reader wait for a writer after all, this one frees it so the test can fail.
    std::atomic<bool> finished{false};
    std::thread rescuer([&] {
        for (int i = 0; i < 100 && !finished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!finished)
            ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
    });
    ExpectRefusedAndKept(path, "it is a named pipe, not a file");
    finished = true;
    rescuer.join();
}

TEST_F(SettingsFileKinds, ALinkIsFollowedToWhatItNames) {
    {
        SCOPED_TRACE("a link to an endless device");
        std::filesystem::create_symlink("/dev/zero", path);
        ExpectRefusedAndKept(path, "it is a device, not a file");
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        std::filesystem::remove(path);
    }
    {
        SCOPED_TRACE("a link to a settings file reads it");
        const std::string target = path + ".target";
        WriteFileBytes(target, DefaultSettingsText("/v"));
        std::filesystem::create_symlink(target, path);
        CaptureReports reports;
        const std::unique_ptr<AppConfig::AppConfig> read = AppConfig::ReadAppConfig();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetVboxPath(), "/v");
        EXPECT_TRUE(reports.Reports().empty());
    }
}

TEST_F(SettingsFileKinds, AFileThatMayNotBeReadIsRefused) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a file whatever its permission bits say";
    WriteSettingsFile(DefaultSettingsText("/v"));
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    ExpectRefusedAndKept(path, "Permission denied");
    ::chmod(path.c_str(), 0600);
}

} // namespace
