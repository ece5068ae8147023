#pragma once

// RAII owners of POSIX handles shared by the platform files (`*_posix.cpp`) and the tests.

#include <spawn.h>
#include <unistd.h>
#include <utility>

namespace Tarnwick {

// Owns one file descriptor and closes it on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int descriptor) : fd(descriptor) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd = other.Release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd; }
    bool Valid() const { return fd >= 0; }
    int Release() { return std::exchange(fd, -1); }
    void Reset() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // Closes now and tells whether the close succeeded (a delayed write error shows here).
    bool Close() { return ::close(Release()) == 0; }

private:
    int fd = -1;
};

// posix_spawn's file actions, destroyed on every path.
class SpawnFileActions {
public:
    SpawnFileActions() { ::posix_spawn_file_actions_init(&actions); }
    ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &actions; }

private:
    posix_spawn_file_actions_t actions;
};

// posix_spawn's attributes, destroyed on every path.
class SpawnAttributes {
public:
    SpawnAttributes() { ::posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* Get() { return &attributes; }

private:
    posix_spawnattr_t attributes;
};

} // namespace Tarnwick
