// A process killed while it saves leaves a complete settings file: the old one or the new one.

#include "SaveLoopRecords.h"
#include "SettingsFiles.h"
#include "common/ErrorLog.h"
#include "common/Programs.h"
#include "config/SettingsReader.h"
#include "config/SettingsWriter.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <thread>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

// The save-loop program as a child process, killed on destruction if the test has not done so.
class SaveLoopChild {
public:
    // True once the first save has finished (a generous 30 s allowed for it).
    bool WaitUntilSaving() {
        return program.ReadThrough('s', std::chrono::seconds(30)) == std::string("s");
    }
    // False once the program has ended by itself (a save failed).
    bool Running() { return program.Running(); }
    // True when the kill is what ended it (it had not ended by itself before).
    bool KillAndWait() { return program.KillAndWait(); }

private:
    RunningProgram program{{SETTINGS_SAVE_LOOP}};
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
        ASSERT_TRUE(child.KillAndWait()) << "the save loop ended by itself";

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
    EXPECT_TRUE(child.KillAndWait()) << "the save loop ended by itself";
    EXPECT_TRUE(LoggedErrors().empty());
}

} // namespace
