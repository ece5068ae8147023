#pragma once

#include "support/Version.h"

#include <cstdint>
#include <string>

namespace Tarnwick::AppConfig {

// The user's settings and the two versions recorded in the settings file. The numeric setters
// clamp into range and never refuse, so the numbers are always in range.
class AppConfig {
public:
    static constexpr std::int32_t MinNumSnaps = 1, MaxNumSnaps = 500;
    static constexpr std::int32_t MinSnapsInterval = 1, MaxSnapsInterval = 36000;
    static constexpr std::int32_t MinSnapsTimeout = 10, MaxSnapsTimeout = 600;
    // VirtualBox nests at most 250 snapshots, so a series can never keep more.
    static constexpr std::int32_t MinKeepNewest = 1, MaxKeepNewest = 250;

    AppConfig() = default;
    AppConfig(const AppConfig&) = delete;
    AppConfig& operator=(const AppConfig&) = delete;

    bool SetIsSaveOnExit(bool value);
    bool SetIsFirstSnapImmediate(bool value);
    bool SetNumSnaps(std::int32_t value);
    bool SetSnapsInterval(std::int32_t value);
    bool SetSnapsTimeout(std::int32_t value);
    bool SetVboxPath(std::string value);
    bool SetVmName(std::string value);
    bool SetSnapsPrefix(std::string value);
    bool SetIsKeepNewest(bool value);
    bool SetKeepNewest(std::int32_t value);
    bool SetIsNotifySeriesEnd(bool value);
    bool SetIsDescribeSnapshots(bool value);
    bool SetIsTakeLive(bool value);
    bool SetIsContinueNumbering(bool value);
    bool SetIsRetryBusy(bool value);
    // The built-in versions: the running application's, and settings format 1.0.0.0.
    bool SetAppVersion();
    bool SetConfigVersion();

    bool GetIsSaveOnExit() const { return isSaveOnExit; }
    // True when the first snapshot waits one interval (the form's "Delay First Snapshot").
    bool GetIsFirstSnapImmediate() const { return isFirstSnapImmediate; }
    std::int32_t GetNumSnaps() const { return numSnaps; }
    std::int32_t GetSnapsInterval() const { return snapsInterval; }
    std::int32_t GetSnapsTimeout() const { return snapsTimeout; }
    std::string GetVboxPath() const { return vboxPath; }
    std::string GetVmName() const { return vmName; }
    std::string GetSnapsPrefix() const { return snapsPrefix; }
    // True when a series keeps only its newest GetKeepNewest() snapshots, deleting older ones.
    bool GetIsKeepNewest() const { return isKeepNewest; }
    std::int32_t GetKeepNewest() const { return keepNewest; }
    // A window not in front tells the desktop when a series ends.
    bool GetIsNotifySeriesEnd() const { return isNotifySeriesEnd; }
    // Each take describes its snapshot (which series, when, what interval).
    bool GetIsDescribeSnapshots() const { return isDescribeSnapshots; }
    // Takes run while the machine runs (--live) rather than paused.
    bool GetIsTakeLive() const { return isTakeLive; }
    // A series numbers on from the highest "<prefix><n>" on the machine.
    bool GetIsContinueNumbering() const { return isContinueNumbering; }
    // A take or delete that finds the machine busy is tried again.
    bool GetIsRetryBusy() const { return isRetryBusy; }
    const Version& GetAppVersion() const { return appVersion; }
    const Version& GetConfigVersion() const { return configVersion; }
    // Reading the file stores the versions found there.
    Version& AppVersion() { return appVersion; }
    Version& ConfigVersion() { return configVersion; }

private:
    Version appVersion;
    Version configVersion;
    bool isSaveOnExit = false;
    bool isFirstSnapImmediate = false;
    std::int32_t numSnaps = 0;
    std::int32_t snapsInterval = 0;
    std::int32_t snapsTimeout = 0;
    std::string vboxPath;
    std::string vmName;
    std::string snapsPrefix;
    bool isKeepNewest = false;
    std::int32_t keepNewest = 0;
    bool isNotifySeriesEnd = false;
    bool isDescribeSnapshots = false;
    bool isTakeLive = false;
    bool isContinueNumbering = false;
    bool isRetryBusy = false;
};

} // namespace Tarnwick::AppConfig
