#include "schedule/FileLock.h"
#include "support/PosixHandles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Tarnwick::Schedule {
namespace {

// flock belongs to the open file description: it ends with the last descriptor, so a process
// killed in any way leaves the file unlocked. O_CLOEXEC keeps children (VBoxManage) from
// holding it past our end.
class FlockFile : public FileLock {
public:
    explicit FlockFile(UniqueFd descriptor) : fd(std::move(descriptor)) {}

    bool TryLock() override { return ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0; }

    void WriteHolder(const std::string& text) override {
        if (::ftruncate(fd.Get(), 0) != 0)
            return;
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::pwrite(fd.Get(), text.data() + written, text.size() - written,
                                       static_cast<off_t>(written));
            if (n <= 0)
                return;
            written += static_cast<std::size_t>(n);
        }
    }

    std::string ReadHolder() override {
        std::string text;
        char buffer[512];
        off_t at = 0;
        while (text.size() < 4096) {
            const ssize_t n = ::pread(fd.Get(), buffer, sizeof buffer, at);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
            at += n;
        }
        return text;
    }

private:
    UniqueFd fd;
};

} // namespace

std::unique_ptr<FileLock> FileLock::Open(const PathString& path, std::string& error) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.Valid()) {
        error = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<FlockFile>(std::move(fd));
}

} // namespace Tarnwick::Schedule
