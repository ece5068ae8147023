// A process killed while it saves leaves a complete settings file: the old one or the new one.

#include "SaveLoopRecords.h"
#include "SettingsFiles.h"
#include "common/ErrorLog.h"
#include "config/SettingsReader.h"
#include "config/SettingsWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

class Pipe {
public:
    Pipe() {
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int Read() const { return fds[0]; }
    int Write() const { return fds[1]; }
    void CloseRead() { Close(fds[0]); }
    void CloseWrite() { Close(fds[1]); }

private:
    static void Close(int& fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fds[2] = {-1, -1};
};

// The save-loop program as a child process with its standard output on a pipe. Killed and
// reaped on destruction if the test has not done so.
class SaveLoopChild {
public:
    SaveLoopChild() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output.Write(), STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output.Read());
        char* argv[] = {const_cast<char*>(SETTINGS_SAVE_LOOP), nullptr};
        const int error = posix_spawn(&pid, SETTINGS_SAVE_LOOP, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        output.CloseWrite();
        if (error != 0)
            throw std::runtime_error("cannot start " + std::string(SETTINGS_SAVE_LOOP));
    }
    ~SaveLoopChild() {
        if (pid > 0)
            KillAndReap();
    }
    SaveLoopChild(const SaveLoopChild&) = delete;
    SaveLoopChild& operator=(const SaveLoopChild&) = delete;

    // True once the first save has finished (a generous 30 s allowed for it).
    bool WaitUntilSaving() {
        pollfd ready{output.Read(), POLLIN, 0};
        char byte = 0;
        return ::poll(&ready, 1, 30000) == 1 && ::read(output.Read(), &byte, 1) == 1 && byte == 's';
    }

    // False once the program has ended by itself (a save failed).
    bool Running() const { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

    // The wait status.
    int KillAndReap() {
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        return status;
    }

private:
    Pipe output;
    pid_t pid = -1;
};

// Removes the temporary files that killed saves left behind; their number.
int RemoveLeftovers(const std::filesystem::path& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".tmp") {
            std::filesystem::remove(entry.path());
            ++count;
        }
    }
    return count;
}

TEST(SettingsCrashSafety, KilledSaverLeavesTheOldOrTheNewFile) {
    OwnDataFolder dataFolder; // the child inherits it
    AppConfig::AppConfig first, second;
    ApplySaveLoopRecord(first, false);
    ApplySaveLoopRecord(second, true);
    const SettingsValues firstValues = SettingsValues::Of(first);
    const SettingsValues secondValues = SettingsValues::Of(second);

    // The kill moments spread over a few saves' time, measured here on this machine.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(AppConfig::WriteAppConfig(&first, false));
    ASSERT_TRUE(AppConfig::WriteAppConfig(&second, false));
    const auto saveTime = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - started) /
                          2;
    const auto longestDelay = std::clamp(saveTime * 3, std::chrono::microseconds(1000),
                                         std::chrono::microseconds(100000));

    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int64_t> delay(0, longestDelay.count());
    RecordProperty("seed", std::to_string(seed));

    const std::filesystem::path folder = std::filesystem::path(SettingsFilePath()).parent_path();
    constexpr int kills = 100;
    int killedMidSave = 0, sawFirst = 0, sawSecond = 0;
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE(testing::Message() << "kill " << kill << ", seed " << seed);
        SaveLoopChild child;
        ASSERT_TRUE(child.WaitUntilSaving());
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        const int status = child.KillAndReap();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the save loop ended by itself: status " << status;

        const std::unique_ptr<AppConfig::AppConfig> read = AppConfig::ReadAppConfig();
        ASSERT_NE(read, nullptr);
        const SettingsValues values = SettingsValues::Of(*read);
        ASSERT_TRUE(values == firstValues || values == secondValues)
            << "numSnaps " << values.numSnaps << ", vmName of " << values.vmName.size() << " bytes";
        (values == firstValues ? sawFirst : sawSecond)++;
        killedMidSave += RemoveLeftovers(folder);
    }
    std::cout << kills << " kills, " << killedMidSave << " inside a save (temporary file left), "
              << sawFirst << " first and " << sawSecond << " second records, longest delay "
              << longestDelay.count() << " us, seed " << seed << "\n";
    // A save of a large file spends most of its time writing and syncing the temporary file, so
    // over a hundred random kills some land there; none at all would mean the test missed.
    EXPECT_GT(killedMidSave, 0);
    EXPECT_TRUE(LoggedErrors().empty());
}

TEST(SettingsCrashSafety, TwoSavingProcessesKeepEachOthersTemporaryFiles) {
    // Every save first removes temporary files whose writer is gone. The other process's file
    // exists through most of its saves; taking it away would make its rename, and so its save,
    // fail, which ends the save loop.
    OwnDataFolder dataFolder;
    AppConfig::AppConfig first;
    ApplySaveLoopRecord(first, false);
    SaveLoopChild child;
    ASSERT_TRUE(child.WaitUntilSaving());
    for (int save = 0; save < 100 && child.Running(); ++save)
        ASSERT_TRUE(AppConfig::WriteAppConfig(&first, false));
    EXPECT_TRUE(child.Running()) << "a save of the other process failed";
    const int status = child.KillAndReap();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_TRUE(LoggedErrors().empty());
}

} // namespace
