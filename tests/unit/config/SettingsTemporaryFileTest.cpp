// Temporary files that killed saves leave beside the settings file are removed by the next
// save; one whose writer is still saving is kept.

#include "SettingsFiles.h"
#include "common/ErrorLog.h"
#include "common/Programs.h"
#include "common/TempFolder.h"
#include "common/TestPlatform.h"
#include "config/SettingsWriter.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

// The hold-file-lock program as a child process holding FOLDER/NAME as a saving writer does;
// killed on destruction unless the test has done so.
class LockHolder {
public:
    LockHolder(const std::string& folder, const std::string& name)
        : program({HOLD_FILE_LOCK, folder, name}) {
        // The path once the file is held (a generous 30 s allowed for it).
        const std::optional<std::string> line = program.ReadThrough('\n', std::chrono::seconds(30));
        if (!line)
            throw std::runtime_error("hold-file-lock did not take its lock");
        path = line->substr(0, line->size() - 1);
    }

    const std::string& Path() const { return path; }

    // Ends the process as a crash would: its file stays, its hold goes.
    void Kill() { program.KillAndWait(); }

private:
    RunningProgram program;
    std::string path;
};

TEST(SettingsTemporaryFiles, SaveRemovesLeftoversOfGoneWritersOnly) {
    OwnDataFolder dataFolder;
    CaptureReports reports;
    WriteSettingsFile(DefaultSettingsText("/old"));
    const std::string folder = std::filesystem::path(SettingsFilePath()).parent_path().string();

    // A writer killed in the middle of its save.
    LockHolder killed(folder, ".Tarnwick.config.{pid}.0.tmp");
    killed.Kill();
    // Left by writers whose ids now belong to running processes (this one, init): the id
    // tells nothing, only the lock does.
    const std::string unlocked[] = {".Tarnwick.config." + std::to_string(CurrentProcessId()) +
                                        ".7.tmp",
                                    ".Tarnwick.config.1.0.tmp"};
    for (const std::string& name : unlocked)
        WriteFileBytes(folder + NativeSeparator + name, "partial");
    // Another process saving at this moment.
    LockHolder saving(folder, ".Tarnwick.config.{pid}.3.tmp");
    // Not temporary files of this settings file.
    const std::string others[] = {".Tarnwick.config.tmp",     ".Tarnwick.config.1.tmp",
                                  ".Tarnwick.config.x.1.tmp", ".Tarnwick.config.1.2.tmp.bak",
                                  ".Tarnwick.config..2.tmp",  ".Other.config.1.2.tmp",
                                  "Tarnwick.config.1.2.tmp",  ".Tarnwick.configx.1.2.tmp"};
    for (const std::string& name : others)
        WriteFileBytes(folder + NativeSeparator + name, "other");
    std::filesystem::create_directory(folder + NativeSeparator + ".Tarnwick.config.5.5.tmp");
    // (The C++ runtime of mingw-w64 cannot make links.)
    if (!OnWindows)
        std::filesystem::create_directory_symlink(folder, folder + NativeSeparator +
                                                              ".Tarnwick.config.6.6.tmp");

    AppConfig::AppConfig config;
    SettingsValues{}.ApplyTo(config);
    ASSERT_TRUE(AppConfig::WriteAppConfig(&config, false));

    std::vector<std::string> expected(std::begin(others), std::end(others));
    expected.insert(expected.end(),
                    {".Tarnwick.config.5.5.tmp",
                     std::filesystem::path(saving.Path()).filename().string(), "Tarnwick.config"});
    if (!OnWindows)
        expected.push_back(".Tarnwick.config.6.6.tmp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(EntryNames(folder), expected);
    EXPECT_EQ(ReadFileBytes(saving.Path()), "partial");
    EXPECT_EQ(ReadSettingsFile(), DefaultSettingsText(""));
    EXPECT_TRUE(reports.Reports().empty());

    // Once that writer is gone too, the next save removes its file.
    saving.Kill();
    ASSERT_TRUE(AppConfig::WriteAppConfig(&config, true));
    EXPECT_FALSE(FileExists(saving.Path()));
}

} // namespace
