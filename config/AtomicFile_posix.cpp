#include "config/AtomicFile.h"
#include "support/PosixHandles.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarnwick::AppConfig::Platform {
namespace {

// Removes the temporary file unless it has been renamed into place.
class TemporaryFileName {
public:
    explicit TemporaryFileName(std::string name) : path(std::move(name)) {}
    ~TemporaryFileName() {
        if (!committed && !path.empty())
            ::unlink(path.c_str());
    }
    TemporaryFileName(const TemporaryFileName&) = delete;
    TemporaryFileName& operator=(const TemporaryFileName&) = delete;

    const std::string& Path() const { return path; }
    void Commit() { committed = true; }

private:
    std::string path;
    bool committed = false;
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A hidden name beside the target, unique per process and call.
std::string TemporaryPathFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameAt) + "." + path.substr(nameAt) + "." + std::to_string(::getpid()) +
           "." + std::to_string(counter++) + ".tmp";
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool SyncFolder(const std::string& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.Valid() && ::fsync(fd.Get()) == 0;
}

} // namespace

bool ReplaceFileAtomically(const PathString& path, std::string_view bytes) {
    // Renaming needs only the folder's permission; a file the user made read-only stays as it is,
    // as it would when opened for writing.
    if (::faccessat(AT_FDCWD, path.c_str(), F_OK, AT_EACCESS) == 0 &&
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    // A leftover from a process that died with the same id may hold a name; try the next one.
    std::string temporaryPath;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporaryPath = TemporaryPathFor(path);
        // 0666 less the umask: the permissions a newly created file gets anyway.
        fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    UniqueFd file(fd);
    if (!file.Valid())
        return false;
    TemporaryFileName temporary(temporaryPath);

    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(file.Get(), old.st_mode & 07777); // best effort: the content matters more

    if (!WriteAll(file.Get(), bytes) || ::fsync(file.Get()) != 0 || !file.Close())
        return false;
    if (::rename(temporary.Path().c_str(), path.c_str()) != 0)
        return false;
    temporary.Commit();
    // Makes the rename itself durable. The new file is in place already, so a folder that cannot
    // be synced (some file systems refuse) does not turn the save into a failure.
    SyncFolder(FolderOf(path));
    return true;
}

} // namespace Tarnwick::AppConfig::Platform
