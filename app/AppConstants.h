#pragma once

#include "support/PathString.h"

#include <string>

namespace Tarnwick {

// File-system names.
extern const PathString ErrorLogFileName; // "Error.log"
extern const PathString ConfigFileName;   // "Tarnwick.config"
extern const PathString AppDataSubPath;   // program folder below the user's data folder,
                                          // with a leading and a trailing separator
extern const PathChar PathSeparator;      // '/' on POSIX, '\\' on Windows

// VirtualBox.
extern const std::string VBoxManageExecutableName; // "VBoxManage" or "VBoxManage.exe"
extern const std::string DefaultVboxPath;          // where VirtualBox installs its tools

// Defaults of the settings that are not numbers or flags.
extern const std::string DefaultVmName;
extern const std::string DefaultSnapsPrefix;

// Setting keys, in the order they are read, written and bound to the form.
extern const std::string SettingIsSaveOnExit;
extern const std::string SettingIsFirstSnapImmediate;
extern const std::string SettingNumSnaps;
extern const std::string SettingSnapsInterval;
extern const std::string SettingSnapsTimeout;
extern const std::string SettingVboxPath;
extern const std::string SettingVmName;
extern const std::string SettingSnapsPrefix;

} // namespace Tarnwick
