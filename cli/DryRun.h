#pragma once

#include "cli/Series.h"
#include "schedule/Ownership.h"
#include "vm/SnapshotTree.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace Tarnwick::Cli {

// What a series would do to the machine, from its snapshot list as it is now: the names it would
// take and about when (the takes' own durations are not known ahead), and what it would delete.
// Prints one line per step; false when the series would not start (the depth limit).
bool PrintSeriesDryRun(std::FILE* out, const SeriesPlan& plan, const Vm::SnapshotTree& tree,
                       std::time_t start);

// The same for a schedule's run: its takes, then the deletes of its own oldest snapshots beyond
// those it keeps (`own`: those on the machine now, oldest first).
bool PrintScheduleRunDryRun(std::FILE* out, const SeriesPlan& plan, const Vm::SnapshotTree& tree,
                            const std::vector<Schedule::OwnSnapshot>& own, int keep,
                            std::time_t start);

} // namespace Tarnwick::Cli
