#include "common/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <windows.h>

namespace Tarnwick::Testing {

// The read-only attribute binds administrators too.
bool PermissionsAreBypassed() {
    return false;
}

namespace Platform {

std::string CreateUniqueFolder(const std::string& prefix) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 random(device() ^ ::GetCurrentProcessId());
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    const std::string temporary = std::filesystem::temp_directory_path().string();
    const std::string base =
        temporary.ends_with('\\') || temporary.ends_with('/') ? temporary : temporary + "\\";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i)
            name += letters[pick(random)];
        // Fails when the name is taken, so the folder found is always a new one.
        if (::CreateDirectoryA((base + name).c_str(), nullptr))
            return base + name;
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw std::runtime_error("cannot create a temporary folder in " + base);
}

void SetEnvironment(const std::string& name, const char* value) {
    // An empty value removes the variable on Windows, as nullptr does.
    ::_putenv_s(name.c_str(), value != nullptr ? value : "");
}

} // namespace Platform
} // namespace Tarnwick::Testing
