#pragma once

#include <string>

namespace Tarnwick::Testing {

// Where the program keeps its files during tests, in place of the user's data folder: on POSIX
// through XDG_DATA_HOME, on Windows through the program's data-folder override (the known folder
// cannot be moved for one process). `baseFolder` takes the place of the user's local
// application-data folder; the program's folder lies below it.

// For the whole test program (and the helper programs it starts, which call
// AdoptParentDataFolder).
void UseDataFolder(const std::string& baseFolder);

// In a helper program that a test starts: takes over the test's data folder where the
// environment alone does not carry it.
void AdoptParentDataFolder();

// While alive, the data folder lies in `baseFolder`; the previous one comes back afterwards.
class ScopedDataFolder {
public:
    explicit ScopedDataFolder(const std::string& baseFolder);
    ~ScopedDataFolder();
    ScopedDataFolder(const ScopedDataFolder&) = delete;
    ScopedDataFolder& operator=(const ScopedDataFolder&) = delete;

private:
    bool hadValue = false;
    std::string oldValue;
};

} // namespace Tarnwick::Testing
