#include "common/TempFolder.h"

#include "common/TestPlatform.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace Tarnwick::Testing {

TempFolder::TempFolder() : path(Platform::CreateUniqueFolder("tarnwick-test-")) {}

std::string TempFolder::operator/(const std::string& name) const {
    std::string native = name;
    std::replace(native.begin(), native.end(), '/', NativeSeparator);
    return path + NativeSeparator + native;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A test may have taken away write permission to check a failure path.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    // Or made a file read-only, which Windows will not delete.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        else if (it->is_regular_file(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path, ignored);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out << bytes;
}

std::vector<std::string> EntryNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

ScopedEnv::ScopedEnv(std::string variable, const char* value) : name(std::move(variable)) {
    const char* old = std::getenv(name.c_str());
    hadValue = old != nullptr;
    if (hadValue)
        oldValue = old;
    Platform::SetEnvironment(name, value);
}

ScopedEnv::~ScopedEnv() {
    Platform::SetEnvironment(name, hadValue ? oldValue.c_str() : nullptr);
}

} // namespace Tarnwick::Testing
