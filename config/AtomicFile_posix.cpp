#include "config/AtomicFile.h"
#include "support/PosixHandles.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/file.h>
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

std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1); // npos + 1 is 0
}

// A hidden name beside the target, unique per process and call: ".<name>.<pid>.<n>.tmp".
std::string TemporaryPathFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path.substr(0, path.size() - NameOf(path).size()) + "." + NameOf(path) + "." +
           std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
}

bool SkipDigits(std::string_view& text) {
    const std::size_t digits = text.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos)
        return false;
    text.remove_prefix(digits);
    return true;
}

bool IsTemporaryNameOf(std::string_view candidate, std::string_view name) {
    if (!candidate.starts_with('.') || candidate.substr(1, name.size()) != name)
        return false;
    candidate.remove_prefix(1 + name.size());
    if (!candidate.starts_with('.'))
        return false;
    candidate.remove_prefix(1);
    if (!SkipDigits(candidate) || !candidate.starts_with('.'))
        return false;
    candidate.remove_prefix(1);
    return SkipDigits(candidate) && candidate == ".tmp";
}

// A writer holds an exclusive lock on its temporary file from just after creating it until it
// has been renamed into place, so a lock that can be taken means the writer is gone (the lock
// ends with its process; its id may by now belong to another process). The name is checked to
// still be the locked file, so that nothing else goes in its place.
void RemoveIfWriterGone(const std::string& candidate) {
    UniqueFd fd(::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return;
    struct stat locked {};
    struct stat named {};
    if (::fstat(fd.Get(), &locked) == 0 && S_ISREG(locked.st_mode) &&
        ::lstat(candidate.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino)
        ::unlink(candidate.c_str());
}

// Temporary files of saves that were killed before they finished.
void RemoveStaleTemporaryFiles(const std::string& path) {
    std::error_code error;
    std::filesystem::directory_iterator entries(FolderOf(path), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (IsTemporaryNameOf(name, NameOf(path)))
            RemoveIfWriterGone(entries->path().string());
    }
}

// Creates the temporary file and takes its lock. A cleaner of another process may lock and
// remove a file in the moment between its creation and the lock; then the next name is tried.
UniqueFd CreateLockedTemporaryFile(const std::string& path, std::string& temporaryPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = TemporaryPathFor(path);
        // 0666 less the umask: the permissions a newly created file gets anyway.
        UniqueFd fd(::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.Valid()) {
            if (errno == EEXIST) // a leftover of a process that had the same id
                continue;
            return {};
        }
        // A file system without locks gives its leftovers no protection either; they stay.
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            continue;
        struct stat created {};
        if (::fstat(fd.Get(), &created) != 0 || created.st_nlink == 0)
            continue;
        return fd;
    }
    return {};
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
    RemoveStaleTemporaryFiles(path);
    std::string temporaryPath;
    UniqueFd file = CreateLockedTemporaryFile(path, temporaryPath);
    if (!file.Valid())
        return false;
    TemporaryFileName temporary(temporaryPath);
    // Holds the lock (it belongs to the open file, not to one descriptor) while the file itself
    // is closed to see delayed write errors, until the rename is done.
    UniqueFd lockHolder(::fcntl(file.Get(), F_DUPFD_CLOEXEC, 0));
    if (!lockHolder.Valid())
        return false;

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
