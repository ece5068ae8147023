#pragma once

#include "vm/SnapshotTree.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace Tarnwick::Vm {

// What a series' snapshots are called and say about themselves, the same from every front.

// The first number a series continues from: one past the highest n of the machine's snapshots
// named exactly "<prefix><n>" (n in decimal digits, so "Snapshot_07" counts as 7 and
// "Snapshot_7b" not at all), or 1 when there is none. A number too large to continue from
// (a series' last number must stay below 2^31) counts as none.
std::int32_t NextFreeSnapshotNumber(const SnapshotTree& tree, const std::string& snapshotPrefix);

// The description a series gives its snapshot `position` (1 to `count`): "Taken by Tarnwick
// <version>: snapshot k of N of the series started <local time, ISO 8601 with offset> (interval
// I s)."
std::string SeriesSnapshotDescription(const std::string& appVersion, std::int32_t position,
                                      std::int32_t count, std::time_t seriesStart,
                                      std::int32_t intervalSeconds);

} // namespace Tarnwick::Vm
