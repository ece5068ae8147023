#include "common/DataFolder.h"
#include "common/TestPlatform.h"
#include "support/AppDataPath.h"

#include <cstdlib>

namespace Tarnwick::Testing {

namespace {
// Carries the folder to the helper programs a test starts; read only by test programs.
constexpr const char* ParentDataFolderVariable = "TARNWICK_TEST_DATA_FOLDER";

void Set(const std::string& baseFolder) {
    SetAppDataBaseOverride(NativePath(baseFolder));
    ::_putenv_s(ParentDataFolderVariable, baseFolder.c_str());
}
} // namespace

void UseDataFolder(const std::string& baseFolder) {
    Set(baseFolder);
}

void AdoptParentDataFolder() {
    if (const char* folder = std::getenv(ParentDataFolderVariable); folder != nullptr && *folder)
        SetAppDataBaseOverride(NativePath(folder));
}

ScopedDataFolder::ScopedDataFolder(const std::string& baseFolder) {
    const char* old = std::getenv(ParentDataFolderVariable);
    hadValue = old != nullptr && *old;
    if (hadValue)
        oldValue = old;
    Set(baseFolder);
}

ScopedDataFolder::~ScopedDataFolder() {
    if (hadValue) {
        Set(oldValue);
    } else {
        SetAppDataBaseOverride(std::nullopt);
        ::_putenv_s(ParentDataFolderVariable, "");
    }
}

} // namespace Tarnwick::Testing
