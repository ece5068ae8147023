/*
 * Holds a file the way a saving writer holds its temporary file, using Windows calls. CREATE_NEW
 * fails if the file exists, and the handle allows others to read, write and delete. The handle is
 * never closed, so the file stays open until the process ends. Standard output is written with
 * WriteFile, bypassing the C runtime's line-end translation.
 */
#include "HoldFileLockPlatform.h"

#include <windows.h>

namespace HoldFileLock {

const char Separator = '\\';

long long ProcessId() {
    return ::GetCurrentProcessId();
}

bool CreateAndHold(const std::string& path, const std::string& bytes) {
    // Opened as the writer opens its temporary file; the handle stays open until the process
    // ends.
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The result requires written to equal the size, so a short write counts as failure even when
    // WriteFile succeeds.
    DWORD written = 0;
    return file != INVALID_HANDLE_VALUE &&
           ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool WriteToStandardOutput(const std::string& bytes) {
    DWORD written = 0;
    // This is the raw handle, so "\n" is not expanded to CR LF.
    return ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(),
                       static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

void WaitForever() {
    // Sleep(INFINITE) is looped so that the function never returns, as its noreturn declaration
    // requires.
    for (;;)
        ::Sleep(INFINITE);
}

} // namespace HoldFileLock
