#pragma once

#include <string>

// What the stand-in needs from the operating system, behind one seam (Platform_<os>.cpp).
namespace VBoxManageStandin {

// The folder that holds the running executable, symbolic links resolved.
std::string ExecutableFolder();

long long ProcessId();

// Sets up standard output and standard error as VBoxManage's behave for a caller: a write to a
// closed pipe ends with an error instead of ending the process, and bytes go out exactly as
// written (no line-end translation).
void PrepareOutputStreams();

// UTF-8 text in the code page VBoxManage's piped output uses: unchanged on POSIX; the ANSI code
// page on Windows, as the stand-in's arguments are (a character it lacks becomes "?").
std::string ToOutputCodePage(const std::string& utf8);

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
