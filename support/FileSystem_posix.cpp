#include "support/FileSystem.h"
#include "support/PosixHandles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

namespace {

SmallFileRead Refused(std::string reason) {
    return {SmallFileRead::Outcome::Refused, {}, std::move(reason)};
}

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "it is a folder, not a file";
    if (S_ISFIFO(mode))
        return "it is a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a file";
    return "it is not a regular file";
}

} // namespace

SmallFileRead ReadRegularFile(const PathString& path, std::size_t limit) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. It changes
    // nothing for a regular file.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.Valid()) {
        if (errno == ENOENT)
            return {};
        return Refused(std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        return Refused(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return Refused(KindOf(info.st_mode));
    SmallFileRead read{SmallFileRead::Outcome::Read, {}, {}};
    char chunk[16384];
    while (read.bytes.size() <= limit) {
        const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Refused(std::strerror(errno));
        if (got == 0)
            break;
        read.bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return read;
}

} // namespace Tarnwick::Platform
