/*
 * Measures a process and all its descendants through /proc. It reads every process's parent from
 * its stat line, then gathers the tree breadth-first from the root pid. Next it adds up CPU ticks
 * from each stat line and Pss, Rss and private pages from each smaps_rollup. A process that
 * vanishes midway reads as empty text and adds nothing.
 */
#include "ProcessTreeMemory.h"

#include <ctime>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace Tarnwick::Bench {
namespace {

// The fields of /proc/<pid>/stat after the command's ")": state, parent, ...
std::vector<std::string> StatFields(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may itself contain spaces or ")", so the search for the last ")" finds
    // where the fixed fields begin.
    const std::size_t close = text.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(text.substr(close + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

// Parent pid of every process.
std::map<int, int> ParentOfEachProcess() {
    std::map<int, int> parents;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return parents;
    while (const dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        // Non-numeric entries such as "self" parse as 0 and are skipped.
        if (pid <= 0)
            continue;
        const std::vector<std::string> fields = StatFields(pid);
        if (fields.size() > 1)
            parents[pid] = std::atoi(fields[1].c_str());
    }
    closedir(proc);
    return parents;
}

std::int64_t RollupField(int pid, const std::string& field) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        // Reads a line such as "Pss:    1234 kB": the text after "Pss:" parses to 1234, and stoll
        // stops at " kB". A missing file or field gives 0.
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1));
    }
    return 0;
}

std::vector<int> ProcessTree(int rootPid) {
    const std::map<int, int> parents = ParentOfEachProcess();
    std::vector<int> tree{rootPid};
    // The index loop lets the list grow while it is walked. With root 100, child 200 and
    // grandchild 300, it yields [100, 200, 300].
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == tree[i])
                tree.push_back(pid);
        }
    }
    return tree;
}

} // namespace

double ProcessTreeCpuMs(int rootPid) {
    double ticks = 0;
    for (const int pid : ProcessTree(rootPid)) {
        // utime and stime are the 14th and 15th fields of the line, the 12th and 13th here.
        const std::vector<std::string> fields = StatFields(pid);
        if (fields.size() > 12)
            ticks += std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
    }
    // Converts clock ticks to milliseconds: 250 ticks at 100 ticks per second give 2500 ms.
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TreeMemory MeasureProcessTree(int rootPid) {
    TreeMemory memory;
    for (const int pid : ProcessTree(rootPid)) {
        memory.pssKb += RollupField(pid, "Pss");
        memory.rssKb += RollupField(pid, "Rss");
        // Private clean plus private dirty pages count as the unique set size.
        memory.ussKb += RollupField(pid, "Private_Clean") + RollupField(pid, "Private_Dirty");
        ++memory.processes;
    }
    return memory;
}

std::int64_t WallClockNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string ReadyLine(std::int64_t readyNs, std::int64_t drawnNs, double readyCpuMs,
                      const TreeMemory& memory) {
    return "ready_ns=" + std::to_string(readyNs) + " drawn_ns=" + std::to_string(drawnNs) +
           " cpu_ms=" + std::to_string(static_cast<std::int64_t>(readyCpuMs)) +
           " pss_kb=" + std::to_string(memory.pssKb) + " rss_kb=" + std::to_string(memory.rssKb) +
           " uss_kb=" + std::to_string(memory.ussKb) +
           " processes=" + std::to_string(memory.processes) + "\n";
}

} // namespace Tarnwick::Bench
