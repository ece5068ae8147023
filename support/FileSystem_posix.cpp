#include "support/FileSystem.h"

#include <cerrno>
#include <sys/stat.h>

namespace Tarnwick::Platform {

MakeDirectoryResult MakeDirectory(const PathString& path) {
    if (::mkdir(path.c_str(), 0777) == 0)
        return MakeDirectoryResult::Created;
    return errno == EEXIST ? MakeDirectoryResult::AlreadyExists : MakeDirectoryResult::Failed;
}

bool IsDirectory(const PathString& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace Tarnwick::Platform
