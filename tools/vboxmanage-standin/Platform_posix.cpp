#include "Platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace VBoxManageStandin {

namespace {

std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

std::string ExecutableFolder() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size())
        throw SystemError("cannot resolve /proc/self/exe");
    path.resize(static_cast<size_t>(length));
    const auto slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

long long ProcessId() {
    return static_cast<long long>(::getpid());
}

void PrepareOutputStreams() {
    std::signal(SIGPIPE, SIG_IGN);
}

std::string ToOutputCodePage(const std::string& utf8) {
    return utf8;
}

FileLock::FileLock(const std::string& path) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw SystemError("cannot open " + path);
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const auto error = SystemError("cannot lock " + path);
            ::close(fd);
            throw error;
        }
    }
}

FileLock::~FileLock() {
    // Closing the descriptor releases the lock.
    ::close(fd);
}

} // namespace VBoxManageStandin
