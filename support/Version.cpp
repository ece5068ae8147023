#include "support/Version.h"

#include "support/Guarded.h"

namespace Tarnwick::Version {

bool Version::SetVersion(std::int32_t newMajor, std::int32_t newMinor, std::int32_t newRevision,
                         std::int32_t newBuild) {
    return Guarded(3, "Tarnwick::Version::Version::SetVersion", false, [&] {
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
    return Guarded(2, "Tarnwick::Version::Version::GetFullVersion", std::string(), [&] {
        if (!isSet)
            Raise("The version has not been set.");
        return std::to_string(major) + "." + std::to_string(minor) + "." +
               std::to_string(revision) + "." + std::to_string(build);
    });
}

std::string GetCurrentAppVersion() {
    return Guarded(4, "Tarnwick::Version::GetCurrentAppVersion", std::string(),
                   [] { return std::string(CurrentAppVersionText); });
}

} // namespace Tarnwick::Version
