// Temporary files that killed saves leave beside the settings file are removed by the next
// save; one whose writer is still saving is kept.

#include "SettingsFiles.h"
#include "common/ErrorLog.h"
#include "common/TempFolder.h"
#include "config/SettingsWriter.h"
#include "support/PosixHandles.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

extern char** environ;

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

// The hold-file-lock program as a child process holding the lock on FOLDER/NAME; killed and
// reaped on destruction unless the test has done so.
class LockHolder {
public:
    LockHolder(const std::string& folder, const std::string& name) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        UniqueFd read(ends[0]), write(ends[1]);
        SpawnFileActions actions;
        ::posix_spawn_file_actions_adddup2(actions.Get(), write.Get(), STDOUT_FILENO);
        std::string program = HOLD_FILE_LOCK, folderArg = folder, nameArg = name;
        char* argv[] = {program.data(), folderArg.data(), nameArg.data(), nullptr};
        if (::posix_spawn(&pid, program.c_str(), actions.Get(), nullptr, argv, environ) != 0)
            throw std::runtime_error("cannot start " + program);
        write.Reset();
        // The path once the lock is held (a generous 30 s allowed for it).
        char chunk[512];
        while (!path.ends_with('\n')) {
            pollfd ready{read.Get(), POLLIN, 0};
            const ssize_t got = ::poll(&ready, 1, 30000) == 1 ? ::read(read.Get(), chunk, 512) : 0;
            if (got <= 0)
                throw std::runtime_error("hold-file-lock did not take its lock");
            path.append(chunk, static_cast<std::size_t>(got));
        }
        path.pop_back();
    }
    ~LockHolder() { Kill(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    const std::string& Path() const { return path; }

    // Ends the process as a crash would: its file stays, its lock goes.
    void Kill() {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
    }

private:
    pid_t pid = -1;
    std::string path;
};

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SettingsTemporaryFiles, SaveRemovesLeftoversOfGoneWritersOnly) {
    OwnDataFolder dataFolder;
    CaptureReports reports;
    WriteSettingsFile(DefaultSettingsText("/old"));
    const std::string folder = std::filesystem::path(SettingsFilePath()).parent_path();

    // A writer killed in the middle of its save.
    LockHolder killed(folder, ".Tarnwick.config.{pid}.0.tmp");
    killed.Kill();
    // Left by writers whose ids now belong to running processes (this one, init): the id
    // tells nothing, only the lock does.
    const std::string unlocked[] = {".Tarnwick.config." + std::to_string(::getpid()) + ".7.tmp",
                                    ".Tarnwick.config.1.0.tmp"};
    for (const std::string& name : unlocked)
        WriteFileBytes(folder + "/" + name, "partial");
    // Another process saving at this moment.
    LockHolder saving(folder, ".Tarnwick.config.{pid}.3.tmp");
    // Not temporary files of this settings file.
    const std::string others[] = {".Tarnwick.config.tmp",     ".Tarnwick.config.1.tmp",
                                  ".Tarnwick.config.x.1.tmp", ".Tarnwick.config.1.2.tmp.bak",
                                  ".Tarnwick.config..2.tmp",  ".Other.config.1.2.tmp",
                                  "Tarnwick.config.1.2.tmp",  ".Tarnwick.configx.1.2.tmp"};
    for (const std::string& name : others)
        WriteFileBytes(folder + "/" + name, "other");
    std::filesystem::create_directory(folder + "/.Tarnwick.config.5.5.tmp");
    std::filesystem::create_directory_symlink(folder, folder + "/.Tarnwick.config.6.6.tmp");

    AppConfig::AppConfig config;
    SettingsValues{}.ApplyTo(config);
    ASSERT_TRUE(AppConfig::WriteAppConfig(&config, false));

    std::vector<std::string> expected(std::begin(others), std::end(others));
    expected.insert(expected.end(),
                    {".Tarnwick.config.5.5.tmp", ".Tarnwick.config.6.6.tmp",
                     std::filesystem::path(saving.Path()).filename().string(), "Tarnwick.config"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(folder), expected);
    EXPECT_EQ(ReadFileBytes(saving.Path()), "partial");
    EXPECT_EQ(ReadSettingsFile(), DefaultSettingsText(""));
    EXPECT_TRUE(reports.Reports().empty());

    // Once that writer is gone too, the next save removes its file.
    saving.Kill();
    ASSERT_TRUE(AppConfig::WriteAppConfig(&config, true));
    EXPECT_FALSE(FileExists(saving.Path()));
}

} // namespace
