#include "support/FileSystem.h"

#include <windows.h>

namespace Tarnwick::Platform {

MakeDirectoryResult MakeDirectory(const PathString& path) {
    if (::CreateDirectoryW(path.c_str(), nullptr))
        return MakeDirectoryResult::Created;
    return ::GetLastError() == ERROR_ALREADY_EXISTS ? MakeDirectoryResult::AlreadyExists
                                                    : MakeDirectoryResult::Failed;
}

// Stricter than a plain exists test (PathFileExistsW): a file standing where the folder belongs
// must not pass for the folder, or the files meant to go into it fail later, further from the
// cause.
bool IsDirectory(const PathString& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace Tarnwick::Platform
