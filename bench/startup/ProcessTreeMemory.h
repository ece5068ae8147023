#pragma once

#include <cstdint>
#include <string>

namespace Tarnwick::Bench {

// Memory of a process and all its descendants (WebKit's web and network processes run as
// descendants, some through the bubblewrap sandbox), from /proc/<pid>/smaps_rollup. PSS shares
// pages with every other process that maps the same libraries (another WebKit program running at
// the same time lowers it); USS counts the pages only the tree's processes map (a library no
// other program has open counts whole).
struct TreeMemory {
    std::int64_t pssKb = 0;
    std::int64_t rssKb = 0;
    std::int64_t ussKb = 0;
    int processes = 0;
};
TreeMemory MeasureProcessTree(int rootPid);

// The CPU time (user and system, in milliseconds) the process and its descendants have used so
// far, from /proc/<pid>/stat: how much work the start took, which a busy machine changes far less
// than the wall-clock time.
double ProcessTreeCpuMs(int rootPid);

// CLOCK_REALTIME in nanoseconds: comparable between the driver and the programs it starts.
std::int64_t WallClockNs();

// The line a measured program prints once its document is ready, a frame has been painted after
// that (`drawnNs`) and memory has settled.
std::string ReadyLine(std::int64_t readyNs, std::int64_t drawnNs, double readyCpuMs,
                      const TreeMemory& memory);

} // namespace Tarnwick::Bench
