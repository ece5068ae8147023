#pragma once

#include "support/PathString.h"

namespace Tarnwick {

// Creates an absolute folder path with all its missing parents. True when the folder exists at
// the end. With `silent` every expected failure returns false quietly; otherwise it is raised as
// "Invalid path." or "Unable to create directory." and reported under ID 50.
bool CreateFullDirectory(const PathString& path, bool silent);

namespace Platform {

enum class MakeDirectoryResult { Created, AlreadyExists, Failed };

// The file-system calls behind CreateFullDirectory, one implementation per platform.
MakeDirectoryResult MakeDirectory(const PathString& path);
bool IsDirectory(const PathString& path);

} // namespace Platform
} // namespace Tarnwick
