#pragma once

// RAII owners of Win32 handles shared by the platform files (`*_win32.cpp`) and the tests.

#include <utility>
#include <windows.h>

namespace Tarnwick {

// Owns one kernel handle (file, pipe end, process, thread) and closes it on destruction. Both
// of the values Win32 uses for "no handle" count as empty.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE owned) : handle(owned) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            handle = other.Release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE Get() const { return handle; }
    bool Valid() const { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    HANDLE Release() { return std::exchange(handle, nullptr); }
    void Reset(HANDLE owned = nullptr) {
        if (Valid())
            ::CloseHandle(handle);
        handle = owned;
    }

private:
    HANDLE handle = nullptr;
};

// Owns a FindFirstFileW search and ends it on destruction.
class UniqueFindHandle {
public:
    explicit UniqueFindHandle(HANDLE owned) : handle(owned) {}
    ~UniqueFindHandle() {
        if (Valid())
            ::FindClose(handle);
    }
    UniqueFindHandle(const UniqueFindHandle&) = delete;
    UniqueFindHandle& operator=(const UniqueFindHandle&) = delete;

    HANDLE Get() const { return handle; }
    bool Valid() const { return handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle;
};

// Owns an open registry key and closes it on destruction.
class UniqueRegistryKey {
public:
    UniqueRegistryKey() = default;
    ~UniqueRegistryKey() {
        if (key != nullptr)
            ::RegCloseKey(key);
    }
    UniqueRegistryKey(const UniqueRegistryKey&) = delete;
    UniqueRegistryKey& operator=(const UniqueRegistryKey&) = delete;

    HKEY Get() const { return key; }
    // For the functions that open a key into an HKEY: the owner must be empty.
    HKEY* Receive() { return &key; }

private:
    HKEY key = nullptr;
};

} // namespace Tarnwick
