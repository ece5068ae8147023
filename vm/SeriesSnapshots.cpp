#include "vm/SeriesSnapshots.h"

#include "support/LocalTime.h"

#include <algorithm>
#include <limits>

namespace Tarnwick::Vm {
namespace {

// Room for the longest series after the number continued from.
constexpr std::int64_t HighestContinuableNumber = std::numeric_limits<std::int32_t>::max() - 1000;

} // namespace

std::int32_t NextFreeSnapshotNumber(const SnapshotTree& tree, const std::string& snapshotPrefix) {
    std::int64_t highest = 0;
    for (const SnapshotNode& snapshot : tree.snapshots) {
        if (snapshot.name.size() <= snapshotPrefix.size() ||
            snapshot.name.compare(0, snapshotPrefix.size(), snapshotPrefix) != 0)
            continue;
        std::int64_t number = 0;
        bool digits = true;
        for (std::size_t at = snapshotPrefix.size(); at < snapshot.name.size() && digits; ++at) {
            const char c = snapshot.name[at];
            digits = c >= '0' && c <= '9';
            number = std::min<std::int64_t>(number * 10 + (c - '0'), HighestContinuableNumber + 1);
        }
        if (digits && number <= HighestContinuableNumber)
            highest = std::max(highest, number);
    }
    return static_cast<std::int32_t>(highest + 1);
}

std::string SeriesSnapshotDescription(const std::string& appVersion, std::int32_t position,
                                      std::int32_t count, std::time_t seriesStart,
                                      std::int32_t intervalSeconds) {
    return "Taken by Tarnwick " + appVersion + ": snapshot " + std::to_string(position) + " of " +
           std::to_string(count) + " of the series started " + IsoLocalTime(seriesStart) +
           " (interval " + std::to_string(intervalSeconds) + " s).";
}

} // namespace Tarnwick::Vm
