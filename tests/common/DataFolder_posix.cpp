#include "common/DataFolder.h"

#include <cstdlib>

namespace Tarnwick::Testing {

void UseDataFolder(const std::string& baseFolder) {
    ::setenv("XDG_DATA_HOME", baseFolder.c_str(), 1);
}

void AdoptParentDataFolder() {
    // XDG_DATA_HOME comes with the environment.
}

ScopedDataFolder::ScopedDataFolder(const std::string& baseFolder) {
    const char* old = std::getenv("XDG_DATA_HOME");
    hadValue = old != nullptr;
    if (hadValue)
        oldValue = old;
    ::setenv("XDG_DATA_HOME", baseFolder.c_str(), 1);
}

ScopedDataFolder::~ScopedDataFolder() {
    if (hadValue)
        ::setenv("XDG_DATA_HOME", oldValue.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

} // namespace Tarnwick::Testing
