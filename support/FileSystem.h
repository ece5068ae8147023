#pragma once

#include "support/PathString.h"

#include <cstddef>
#include <string>

namespace Tarnwick {

// Creates an absolute folder path with all its missing parents. True when the folder exists at
// the end. With `silent` every expected failure returns false quietly; otherwise it is raised as
// "Invalid path." or "Unable to create directory." and reported under ID 50.
bool CreateFullDirectory(const PathString& path, bool silent);

// What reading a small file found: its bytes, no file at all, or something that must not be read
// (with the reason in words a user understands).
struct SmallFileRead {
    enum class Outcome { Read, Missing, Refused };
    Outcome outcome = Outcome::Missing;
    std::string bytes;
    std::string reason;
};

// Reads a regular file (links followed) of at most `limit` bytes. Whatever else stands at the
// path (a folder, a FIFO, a device) is refused without ever blocking on it, and so is a file
// that cannot be opened or is larger than the limit. Nothing at the path is Missing.
SmallFileRead ReadSmallRegularFile(const PathString& path, std::size_t limit);

namespace Platform {

enum class MakeDirectoryResult { Created, AlreadyExists, Failed };

// The file-system calls behind CreateFullDirectory, one implementation per platform.
MakeDirectoryResult MakeDirectory(const PathString& path);
bool IsDirectory(const PathString& path);
// ReadSmallRegularFile's platform part: opens without blocking, checks the kind and the size it
// finds on the open file, and reads at most `limit` + 1 bytes (so a file that grew shows).
SmallFileRead ReadRegularFile(const PathString& path, std::size_t limit);

} // namespace Platform
} // namespace Tarnwick
