#pragma once

#include <cstdint>
#include <string>

namespace Tarnwick::Bench {

// Memory of a process and all its descendants (WebKit's web and network processes run as
// descendants, some through the bubblewrap sandbox), from /proc/<pid>/smaps_rollup. PSS shares
// pages with every other process that maps the same libraries (another WebKit program running at
// the same time lowers it); USS, the pages only the tree's processes use, does not move with
// what else runs.
struct TreeMemory {
    std::int64_t pssKb = 0;
    std::int64_t rssKb = 0;
    std::int64_t ussKb = 0;
    int processes = 0;
};
TreeMemory MeasureProcessTree(int rootPid);

// CLOCK_REALTIME in nanoseconds: comparable between the driver and the programs it starts.
std::int64_t WallClockNs();

// The line a measured program prints once its document is ready and memory has settled.
std::string ReadyLine(std::int64_t readyNs, const TreeMemory& memory);

} // namespace Tarnwick::Bench
