#include "support/AppDataPath.h"

#include <cstdlib>

namespace Tarnwick::Platform {

namespace {
bool IsAbsolute(const char* value) {
    return value != nullptr && value[0] == '/';
}

// The sub-path starts with its own separator.
PathString WithoutTrailingSeparators(PathString folder) {
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder;
}
} // namespace

std::optional<PathString> LocalAppDataFolder() {
    // The XDG base directory rules: a relative XDG_DATA_HOME is to be ignored.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); IsAbsolute(dataHome))
        return WithoutTrailingSeparators(dataHome);
    if (const char* home = std::getenv("HOME"); IsAbsolute(home))
        return WithoutTrailingSeparators(home) + "/.local/share";
    return std::nullopt;
}

} // namespace Tarnwick::Platform
