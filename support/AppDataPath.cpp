#include "support/AppDataPath.h"

#include "support/AppPaths.h"
#include "support/FileSystem.h"
#include "support/Guarded.h"
#include "support/ReplaceableSlot.h"

#include <utility>

namespace Tarnwick {
namespace {
ReplaceableSlot<std::optional<PathString>> baseOverride;
} // namespace

void SetAppDataBaseOverride(std::optional<PathString> baseFolder) {
    baseOverride.Set(std::move(baseFolder));
}

bool GetAppDataPath(PathString& path, bool createDirectory, bool silent) {
    return Guarded(Operation::GetAppDataPath, false, [&] {
        std::optional<PathString> base = baseOverride.Get();
        if (!base)
            base = Platform::LocalAppDataFolder();
        if (!base) {
            if (silent)
                return false;
            Raise("Failed to obtain user local app data directory path.");
        }
        path = *base + AppDataSubPath;
        if (createDirectory && !CreateFullDirectory(path, silent)) {
            if (silent)
                return false;
            Raise("Failed to create directory local app data directory.");
        }
        return true;
    });
}

} // namespace Tarnwick
