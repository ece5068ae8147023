#pragma once

#include "support/PathString.h"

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

} // namespace Tarnwick::AppConfig
