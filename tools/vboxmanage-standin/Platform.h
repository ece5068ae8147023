#pragma once

#include <string>

// What the stand-in needs from the operating system, behind one seam (Platform_<os>.cpp).
namespace VBoxManageStandin {

// The folder that holds the running executable, symbolic links resolved.
std::string ExecutableFolder();

long long ProcessId();

// Writes to a closed pipe end the write with an error instead of killing the process.
void IgnoreBrokenPipes();

// An exclusive advisory lock on a file (created when missing), held while the object lives.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd = -1;
};

} // namespace VBoxManageStandin
