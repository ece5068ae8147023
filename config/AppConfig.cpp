#include "config/AppConfig.h"

#include "support/Guarded.h"

#include <algorithm>
#include <utility>

namespace Tarnwick::AppConfig {

bool AppConfig::SetIsSaveOnExit(bool value) {
    isSaveOnExit = value;
    return true;
}

bool AppConfig::SetIsFirstSnapImmediate(bool value) {
    isFirstSnapImmediate = value;
    return true;
}

bool AppConfig::SetNumSnaps(std::int32_t value) {
    numSnaps = std::clamp(value, MinNumSnaps, MaxNumSnaps);
    return true;
}

bool AppConfig::SetSnapsInterval(std::int32_t value) {
    snapsInterval = std::clamp(value, MinSnapsInterval, MaxSnapsInterval);
    return true;
}

bool AppConfig::SetSnapsTimeout(std::int32_t value) {
    snapsTimeout = std::clamp(value, MinSnapsTimeout, MaxSnapsTimeout);
    return true;
}

bool AppConfig::SetVboxPath(std::string value) {
    return Guarded(Operation::SetVboxPath, false, [&] {
        vboxPath = std::move(value);
        return true;
    });
}

bool AppConfig::SetVmName(std::string value) {
    return Guarded(Operation::SetVmName, false, [&] {
        vmName = std::move(value);
        return true;
    });
}

bool AppConfig::SetSnapsPrefix(std::string value) {
    return Guarded(Operation::SetSnapsPrefix, false, [&] {
        snapsPrefix = std::move(value);
        return true;
    });
}

bool AppConfig::SetIsKeepNewest(bool value) {
    isKeepNewest = value;
    return true;
}

bool AppConfig::SetKeepNewest(std::int32_t value) {
    keepNewest = std::clamp(value, MinKeepNewest, MaxKeepNewest);
    return true;
}

bool AppConfig::SetIsNotifySeriesEnd(bool value) {
    isNotifySeriesEnd = value;
    return true;
}

bool AppConfig::SetIsDescribeSnapshots(bool value) {
    isDescribeSnapshots = value;
    return true;
}

bool AppConfig::SetIsTakeLive(bool value) {
    isTakeLive = value;
    return true;
}

bool AppConfig::SetIsContinueNumbering(bool value) {
    isContinueNumbering = value;
    return true;
}

bool AppConfig::SetIsRetryBusy(bool value) {
    isRetryBusy = value;
    return true;
}

bool AppConfig::SetAppVersion() {
    return Guarded(Operation::SetAppVersion, false, [&] {
        appVersion.SetVersion(ProjectVersion::Major, ProjectVersion::Minor,
                              ProjectVersion::Revision, ProjectVersion::Build);
        return true;
    });
}

bool AppConfig::SetConfigVersion() {
    return Guarded(Operation::SetConfigVersion, false, [&] {
        configVersion.SetVersion(1, 0, 0, 0);
        return true;
    });
}

} // namespace Tarnwick::AppConfig
