#pragma once

#include "support/PathString.h"

#include <optional>

namespace Tarnwick {

// The program's folder in the user's local application-data folder, ending with a separator
// ("$XDG_DATA_HOME/Brackenholt/Tarnwick/" on Linux). `path` is replaced only once the base
// folder is known. With `createDirectory` the folder chain is created. With `silent` failures
// return false without a report (the error log uses this); otherwise they are reported under
// ID 23.
bool GetAppDataPath(PathString& path, bool createDirectory, bool silent);

// For tests, which never touch the user's own folder: while a folder is set, GetAppDataPath uses
// it in place of the user's local application-data folder. Windows has no per-process way to
// move a known folder (on POSIX, XDG_DATA_HOME does the same); nothing else sets it.
void SetAppDataBaseOverride(std::optional<PathString> baseFolder);

namespace Platform {
// The user's local application-data folder, or nothing when it cannot be determined.
std::optional<PathString> LocalAppDataFolder();
} // namespace Platform

} // namespace Tarnwick
