#include "support/Version.h"

#include "support/Guarded.h"

namespace Tarnwick {

bool Version::SetVersion(std::int32_t newMajor, std::int32_t newMinor, std::int32_t newRevision,
                         std::int32_t newBuild) {
    return Guarded(Operation::SetVersion, false, [&] {
        if (newMajor < 1 || newMinor < 0 || newRevision < 0 || newBuild < 0)
            Raise("Invalid version part.");
        major = newMajor;
        minor = newMinor;
        revision = newRevision;
        build = newBuild;
        isSet = true;
        return true;
    });
}

std::string Version::GetFullVersion() const {
    return Guarded(Operation::GetFullVersion, std::string(), [&] {
        if (!isSet)
            Raise("The version has not been set.");
        return std::to_string(major) + "." + std::to_string(minor) + "." +
               std::to_string(revision) + "." + std::to_string(build);
    });
}

std::string GetCurrentAppVersion() {
    return Guarded(Operation::GetCurrentAppVersion, std::string(),
                   [] { return std::string(CurrentAppVersionText); });
}

} // namespace Tarnwick
