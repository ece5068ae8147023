#pragma once

#include "support/PathString.h"

#include <memory>
#include <string>

namespace Tarnwick::Schedule {

// An exclusive lock on a file that the system releases when its holder ends, however it ends
// (flock on POSIX; LockFileEx on a byte range past any content on Windows). Its holder may
// write a line that others read while it holds the lock: who holds it.
class FileLock {
public:
    // Creates the file when missing. Null with `error` set when the file cannot be opened.
    static std::unique_ptr<FileLock> Open(const PathString& path, std::string& error);
    virtual ~FileLock() = default;
    // Takes the lock if no one holds it; true when this object holds it now.
    virtual bool TryLock() = 0;
    // Replaces the file's text (the lock must be held).
    virtual void WriteHolder(const std::string& text) = 0;
    // The file's text, whoever holds the lock.
    virtual std::string ReadHolder() = 0;
};

} // namespace Tarnwick::Schedule
