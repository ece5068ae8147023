#include "vm/SnapshotDepthLimit.h"

#include <algorithm>

namespace Tarnwick::Vm {

std::int32_t SnapshotsLeftBeforeDepthLimit(std::int32_t depth) {
    return std::max(MaxSnapshotDepth - std::max(depth, 0), 0);
}

std::int64_t PeakSeriesDepth(std::int32_t startDepth, std::int32_t count,
                             std::optional<std::int32_t> keepNewest) {
    std::int64_t onChain = std::max<std::int64_t>(count, 0);
    if (keepNewest)
        onChain = std::min(onChain, std::int64_t{std::max(*keepNewest, 0)} + 1);
    return std::int64_t{startDepth} + onChain;
}

bool SeriesWouldPassDepthLimit(std::int32_t startDepth, std::int32_t count,
                               std::optional<std::int32_t> keepNewest) {
    return count > 0 && PeakSeriesDepth(startDepth, count, keepNewest) > MaxSnapshotDepth;
}

} // namespace Tarnwick::Vm
