#include "config/AtomicFile.h"
#include "support/WindowsHandles.h"

#include <atomic>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

namespace Tarnwick::AppConfig::Platform {
namespace {

// The writer keeps its temporary file open, sharing it for reading, writing and deleting (the
// rename needs the last), from its creation until the rename is done. It asks for no delete
// access itself, so readers that do not share deletion (the C runtime's) can still open the file
// while it is held, the settings file just renamed included. A cleaner opens a leftover
// with no sharing at all, which succeeds only when nobody else has the file open: its writer is
// gone (the system closes a process's handles when it ends, however it ends). The pid in the
// name decides nothing; it may belong to another process by now.
constexpr DWORD WriterSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring FolderOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring(L".") : path.substr(0, separator);
}

std::wstring NameOf(const std::wstring& path) {
    return path.substr(path.find_last_of(L"\\/") + 1); // npos + 1 is 0
}

// A hidden-style name beside the target, unique per process and call: ".<name>.<pid>.<n>.tmp".
std::wstring TemporaryPathFor(const std::wstring& path) {
    static std::atomic<unsigned> counter{0};
    return path.substr(0, path.size() - NameOf(path).size()) + L"." + NameOf(path) + L"." +
           std::to_wstring(::GetCurrentProcessId()) + L"." + std::to_wstring(counter++) + L".tmp";
}

bool SkipDigits(std::wstring_view& text) {
    const std::size_t digits = text.find_first_not_of(L"0123456789");
    if (digits == 0 || digits == std::wstring_view::npos)
        return false;
    text.remove_prefix(digits);
    return true;
}

bool IsTemporaryNameOf(std::wstring_view candidate, std::wstring_view name) {
    if (!candidate.starts_with(L'.') || candidate.substr(1, name.size()) != name)
        return false;
    candidate.remove_prefix(1 + name.size());
    if (!candidate.starts_with(L'.'))
        return false;
    candidate.remove_prefix(1);
    if (!SkipDigits(candidate) || !candidate.starts_with(L'.'))
        return false;
    candidate.remove_prefix(1);
    return SkipDigits(candidate) && candidate == L".tmp";
}

// Deletes a leftover whose writer is gone. Opened without sharing, the file is ours alone, and
// closing the handle deletes it. A link in its place is not followed.
void RemoveIfWriterGone(const std::wstring& candidate) {
    UniqueHandle file(::CreateFileW(candidate.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
    (void)file;
}

// Temporary files of saves that were killed before they finished.
void RemoveStaleTemporaryFiles(const std::wstring& path) {
    WIN32_FIND_DATAW entry{};
    const std::wstring folder = FolderOf(path);
    UniqueFindHandle search(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!search.Valid())
        return;
    std::vector<std::wstring> leftovers;
    do {
        const bool regularFile = (entry.dwFileAttributes &
                                  (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        if (regularFile && IsTemporaryNameOf(entry.cFileName, NameOf(path)))
            leftovers.push_back(folder + L"\\" + entry.cFileName);
    } while (::FindNextFileW(search.Get(), &entry));
    for (const std::wstring& leftover : leftovers)
        RemoveIfWriterGone(leftover);
}

// Creates the temporary file under a name no file has yet.
UniqueHandle CreateTemporaryFile(const std::wstring& path, std::wstring& temporaryPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = TemporaryPathFor(path);
        UniqueHandle file(::CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, WriterSharing,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.Valid())
            return file;
        // A leftover of a process that had the same id; any other failure is final.
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

// Windows will not replace a file that another process has open without sharing it for
// deletion, as the C runtime opens files for reading (another Tarnwick reading its settings, a
// virus scanner). Such a reader holds the file for moments: the rename is tried again for a
// while before the save fails.
bool MoveIntoPlace(const std::wstring& from, const std::wstring& to) {
    constexpr int Attempts = 50;
    constexpr DWORD PauseMilliseconds = 10;
    for (int attempt = 1;; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = ::GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            attempt == Attempts)
            return false;
        ::Sleep(PauseMilliseconds);
    }
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// Deletes the temporary file unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile(UniqueHandle file, std::wstring name)
        : handle(std::move(file)), path(std::move(name)) {}
    ~TemporaryFile() {
        if (!committed) {
            handle.Reset();
            ::DeleteFileW(path.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    HANDLE Get() const { return handle.Get(); }
    const std::wstring& Path() const { return path; }
    void Commit() { committed = true; }

private:
    UniqueHandle handle;
    std::wstring path;
    bool committed = false;
};

} // namespace

bool ReplaceFileAtomically(const PathString& path, std::string_view bytes) {
    // A file the user made read-only stays as it is, as it would when opened for writing.
    const DWORD oldAttributes = ::GetFileAttributesW(path.c_str());
    if (oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        return false;
    RemoveStaleTemporaryFiles(path);
    std::wstring temporaryPath;
    UniqueHandle created = CreateTemporaryFile(path, temporaryPath);
    if (!created.Valid())
        return false;
    TemporaryFile temporary(std::move(created), temporaryPath);

    // The new file looks like the old one (hidden, say); best effort, the content matters more.
    if (oldAttributes != INVALID_FILE_ATTRIBUTES &&
        (oldAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes =
            oldAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (basic.FileAttributes != 0)
            ::SetFileInformationByHandle(temporary.Get(), FileBasicInfo, &basic, sizeof basic);
    }

    if (!WriteAll(temporary.Get(), bytes) || !::FlushFileBuffers(temporary.Get()))
        return false;
    // The temporary file stays open (and so protected from cleaners) through the rename. A
    // ReplaceFileW would need it closed first.
    if (!MoveIntoPlace(temporary.Path(), path))
        return false;
    temporary.Commit();
    return true;
}

} // namespace Tarnwick::AppConfig::Platform
