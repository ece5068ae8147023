#include "support/FileSystem.h"
#include "support/WindowsHandles.h"

#include <string>
#include <windows.h>

namespace Tarnwick::Platform {

MakeDirectoryResult MakeDirectory(const PathString& path) {
    if (::CreateDirectoryW(path.c_str(), nullptr))
        return MakeDirectoryResult::Created;
    return ::GetLastError() == ERROR_ALREADY_EXISTS ? MakeDirectoryResult::AlreadyExists
                                                    : MakeDirectoryResult::Failed;
}

// Stricter than a plain exists test (PathFileExistsW): a file standing where the folder belongs
// must not pass for the folder, or the files meant to go into it fail later, further from the
// cause.
bool IsDirectory(const PathString& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

SmallFileRead Refused(std::string reason) {
    return {SmallFileRead::Outcome::Refused, {}, std::move(reason)};
}

std::string ReasonOf(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return "access is denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "another program has it open";
    default:
        return "Windows error " + std::to_string(error);
    }
}

} // namespace

SmallFileRead ReadRegularFile(const PathString& path, std::size_t limit) {
    // Backup semantics let a folder open, so that it is named as what it is. Opening never waits
    // for a peer; a pipe or device is refused by its type before anything is read from it.
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {};
        return Refused(ReasonOf(error));
    }
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK)
        return Refused("it is a pipe or a device, not a file");
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file.Get(), &information))
        return Refused(ReasonOf(::GetLastError()));
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Refused("it is a folder, not a file");
    SmallFileRead read{SmallFileRead::Outcome::Read, {}, {}};
    char chunk[16384];
    while (read.bytes.size() <= limit) {
        DWORD got = 0;
        if (!::ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr))
            return Refused(ReasonOf(::GetLastError()));
        if (got == 0)
            break;
        read.bytes.append(chunk, got);
    }
    return read;
}

} // namespace Tarnwick::Platform
