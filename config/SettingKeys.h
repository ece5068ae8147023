#pragma once

#include "support/PathString.h"

#include <cstdint>
#include <string>

namespace Tarnwick::AppConfig {

// The settings file in the program's data folder.
extern const PathString ConfigFileName; // "Tarnwick.config"

// Setting keys, in the order they are read, written and bound to the form. They are also the
// ids of the form's control holders.
extern const std::string SettingIsSaveOnExit;
extern const std::string SettingIsFirstSnapImmediate;
extern const std::string SettingNumSnaps;
extern const std::string SettingSnapsInterval;
extern const std::string SettingSnapsTimeout;
extern const std::string SettingVboxPath;
extern const std::string SettingVmName;
extern const std::string SettingSnapsPrefix;
extern const std::string SettingIsKeepNewest;
extern const std::string SettingKeepNewest;
extern const std::string SettingIsNotifySeriesEnd;
extern const std::string SettingIsDescribeSnapshots;
extern const std::string SettingIsTakeLive;
extern const std::string SettingIsContinueNumbering;
extern const std::string SettingIsRetryBusy;

// The application's major version in which the setting first appeared, which its entry records
// as "firstinversion": 1 for the first eight, 2 for the two that keep a series short. A file
// that lacks a setting was written by a version before it; the reader uses the default then.
// Keys this program does not know count as 1.
std::int32_t SettingFirstInVersion(const std::string& key);

} // namespace Tarnwick::AppConfig
