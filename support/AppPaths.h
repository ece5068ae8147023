#pragma once

#include "support/PathString.h"

namespace Tarnwick {

// Names of the program's own files and folders.
extern const PathString ErrorLogFileName; // "Error.log"
extern const PathString AppDataSubPath;   // the program's folder below the user's data folder,
                                          // with a leading and a trailing separator
extern const PathChar PathSeparator;      // '/' on POSIX, '\\' on Windows

} // namespace Tarnwick
