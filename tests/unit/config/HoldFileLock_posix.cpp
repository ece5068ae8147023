/*
 * Holds a file the way a saving writer holds its temporary file, using POSIX calls. The file is
 * created only if absent, locked exclusively and written. Its descriptor is never closed, so the
 * lock lasts until the process ends. Standard output is written raw, and the process then sleeps
 * in pause until it is killed.
 */
#include "HoldFileLockPlatform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace HoldFileLock {

const char Separator = '/';

long long ProcessId() {
    return ::getpid();
}

bool CreateAndHold(const std::string& path, const std::string& bytes) {
    // The descriptor stays open (and locked) until the process ends.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL makes the open fail if the file exists. The && chain stops at the first failure, and
    // a short write counts as failure.
    return fd >= 0 && ::flock(fd, LOCK_EX) == 0 &&
           ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool WriteToStandardOutput(const std::string& bytes) {
    // A partial write returns false, so the caller never prints half a path.
    return ::write(STDOUT_FILENO, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void WaitForever() {
    // pause returns after any handled signal, hence the loop.
    for (;;)
        ::pause();
}

} // namespace HoldFileLock
