#pragma once

#include <cstdint>
#include <optional>

namespace Tarnwick::Vm {

// VirtualBox refuses a snapshot that would nest deeper than this: a take fails once the
// machine's current snapshot lies this deep (its root counting as 1).
inline constexpr std::int32_t MaxSnapshotDepth = 250;

// How many more nested snapshots VirtualBox allows below a current snapshot at `depth`.
std::int32_t SnapshotsLeftBeforeDepthLimit(std::int32_t depth);

// The deepest the current snapshot gets while a series of `count` snapshots runs from
// `startDepth`. Each take adds one to the chain. With retention K (`keepNewest`), after take n
// the series deletes its own take n - K, one less on the chain, so the chain holds at most K of
// the series' snapshots between takes and K + 1 right after one: the peak is
// startDepth + min(count, K + 1). Without retention it is startDepth + count. A retention below
// 0 counts as 0 (every take deleted right after the next).
std::int64_t PeakSeriesDepth(std::int32_t startDepth, std::int32_t count,
                             std::optional<std::int32_t> keepNewest);

// Whether such a series would fail part-way: its peak lies beyond VirtualBox's limit. A series
// of no snapshots takes none and never fails.
bool SeriesWouldPassDepthLimit(std::int32_t startDepth, std::int32_t count,
                               std::optional<std::int32_t> keepNewest);

} // namespace Tarnwick::Vm
