#include "Platform.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <stdexcept>
#include <string>
#include <windows.h>

namespace VBoxManageStandin {

namespace {

std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": system error " + std::to_string(::GetLastError()));
}

// The program's narrow text, as Tarnwick's, is in the ANSI code page.
std::string Narrow(const std::wstring& wide) {
    const int size = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(),
                              size, nullptr, nullptr);
    return narrow;
}

std::wstring Wide(const std::string& narrow) {
    const int size = ::MultiByteToWideChar(CP_ACP, 0, narrow.data(),
                                           static_cast<int>(narrow.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()),
                              wide.data(), size);
    return wide;
}

} // namespace

std::string ExecutableFolder() {
    std::wstring path(32768, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        throw SystemError("cannot get the executable's path");
    path.resize(length);
    return Narrow(path.substr(0, path.find_last_of(L"\\/")));
}

long long ProcessId() {
    return static_cast<long long>(::GetCurrentProcessId());
}

void PrepareOutputStreams() {
    // No SIGPIPE here: a write to a closed pipe fails by itself.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

std::string ToOutputCodePage(const std::string& utf8) {
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                              size);
    return Narrow(wide);
}

// The lock is a byte-range lock through the C runtime's descriptor; closing it releases the lock.
FileLock::FileLock(const std::string& path) {
    const HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw SystemError("cannot open " + path);
    fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR);
    if (fd < 0) {
        ::CloseHandle(file);
        throw std::runtime_error("cannot open " + path + ": no descriptor");
    }
    OVERLAPPED whole{};
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        const auto error = SystemError("cannot lock " + path);
        ::_close(fd);
        throw error;
    }
}

FileLock::~FileLock() {
    // Closing the descriptor closes the handle, which releases the lock.
    ::_close(fd);
}

} // namespace VBoxManageStandin
