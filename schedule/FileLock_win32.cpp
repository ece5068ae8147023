#include "schedule/FileLock.h"
#include "support/WindowsHandles.h"

#include <windows.h>

namespace Tarnwick::Schedule {
namespace {

// The lock covers one byte far past any holder text, so others can still read the text while
// it is held. Windows releases a process's byte-range locks when the process ends, however it
// ends (LockFileEx: "If a process terminates with a portion of a file locked ... the locks are
// unlocked by the operating system").
constexpr DWORD LockOffsetHigh = 1;

class LockedFile : public FileLock {
public:
    explicit LockedFile(UniqueHandle handle) : file(std::move(handle)) {}
    ~LockedFile() override {
        if (held) {
            OVERLAPPED at{};
            at.OffsetHigh = LockOffsetHigh;
            ::UnlockFileEx(file.Get(), 0, 1, 0, &at);
        }
    }

    bool TryLock() override {
        if (held)
            return true;
        OVERLAPPED at{};
        at.OffsetHigh = LockOffsetHigh;
        held = ::LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                            0, &at) != 0;
        return held;
    }

    void WriteHolder(const std::string& text) override {
        LARGE_INTEGER start{};
        if (!::SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN) ||
            !::SetEndOfFile(file.Get()))
            return;
        DWORD written = 0;
        ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }

    std::string ReadHolder() override {
        std::string text(4096, '\0');
        OVERLAPPED at{};
        DWORD read = 0;
        if (!::ReadFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &read, &at))
            return {};
        text.resize(read);
        return text;
    }

private:
    UniqueHandle file;
    bool held = false;
};

} // namespace

std::unique_ptr<FileLock> FileLock::Open(const PathString& path, std::string& error) {
    // Not inherited: a child (VBoxManage) must not keep the lock past our end.
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        error = "Windows error " + std::to_string(::GetLastError());
        return nullptr;
    }
    return std::make_unique<LockedFile>(std::move(file));
}

} // namespace Tarnwick::Schedule
