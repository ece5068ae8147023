#include "support/LocalTime.h"

#include <cstdio>

namespace Tarnwick {

std::string IsoLocalTime(std::time_t when) {
    std::tm local{};
    std::tm utc{};
    if (const std::tm* converted = std::localtime(&when))
        local = *converted;
    if (const std::tm* converted = std::gmtime(&when))
        utc = *converted;
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // The offset from UTC in ISO 8601's extended form ("+01:00"), worked out from both clocks:
    // strftime's %z gives "+0100" on POSIX but the zone's name in Windows' C runtime.
    const int dayShift = local.tm_year != utc.tm_year ? (local.tm_year < utc.tm_year ? -1 : 1)
                                                      : local.tm_yday - utc.tm_yday;
    const int offsetMinutes =
        ((dayShift * 24 + local.tm_hour - utc.tm_hour) * 60) + local.tm_min - utc.tm_min;
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char offset[8];
    std::snprintf(offset, sizeof offset, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+',
                  magnitude / 60 % 100, magnitude % 60);
    return std::string(text) + offset;
}

} // namespace Tarnwick
