#pragma once

#include <string>
#include <vector>

namespace Tarnwick::Testing {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path; }
    // A path inside the folder; "/" in `name` becomes the platform's separator.
    std::string operator/(const std::string& name) const;

private:
    std::string path;
};

// Whole-file helpers; binary, so line ends are compared as they are on disk.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// The names of a folder's entries, sorted.
std::vector<std::string> EntryNames(const std::string& folder);

// Whether this process may write files whatever their permissions say (root on POSIX).
bool PermissionsAreBypassed();

namespace Platform {
// A new folder "<prefix>XXXXXX" under the system's temporary folder, only this user's.
std::string CreateUniqueFolder(const std::string& prefix);
// Sets a variable of the process's environment, or removes it for nullptr.
void SetEnvironment(const std::string& name, const char* value);
} // namespace Platform

// Sets an environment variable (or unsets it for nullptr) and restores the old value on
// destruction.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    bool hadValue;
    std::string oldValue;
};

} // namespace Tarnwick::Testing
