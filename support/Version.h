#pragma once

#include "support/ProjectVersion.h"

#include <cstdint>
#include <string>

namespace Tarnwick {

// The running application's version and the About panel's fixed lines.
inline constexpr const char* CurrentAppVersionText = ProjectVersion::Text;
inline constexpr const char* ReleaseDateText = ProjectVersion::ReleaseDate;
inline constexpr std::int32_t RightsYear = 2018;
inline constexpr const char* MakerName = "Brackenholt";

// A four-part version value: major at least 1, the other parts at least 0.
class Version {
public:
    // Validates and stores all four parts at once; an invalid part leaves the value as it was
    // and is reported under ID 3 ("Invalid version part.").
    bool SetVersion(std::int32_t newMajor, std::int32_t newMinor, std::int32_t newRevision,
                    std::int32_t newBuild);
    // "major.minor.revision.build"; empty (after a report under ID 2) while unset.
    std::string GetFullVersion() const;

    bool IsSet() const { return isSet; }
    std::int32_t GetMajor() const { return major; }
    std::int32_t GetMinor() const { return minor; }
    std::int32_t GetRevision() const { return revision; }
    std::int32_t GetBuild() const { return build; }

private:
    bool isSet = false;
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t revision = 0;
    std::int32_t build = 0;
};

// The running application's version text, as CurrentAppVersionText.
std::string GetCurrentAppVersion();

} // namespace Tarnwick
