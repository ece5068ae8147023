#include "common/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace Tarnwick::Testing {

bool PermissionsAreBypassed() {
    return ::geteuid() == 0;
}

namespace Platform {

std::string CreateUniqueFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void SetEnvironment(const std::string& name, const char* value) {
    if (value != nullptr)
        ::setenv(name.c_str(), value, 1);
    else
        ::unsetenv(name.c_str());
}

} // namespace Platform
} // namespace Tarnwick::Testing
