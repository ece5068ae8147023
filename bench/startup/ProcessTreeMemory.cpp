#include "ProcessTreeMemory.h"

#include <ctime>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace Tarnwick::Bench {
namespace {

// Parent pid of every process, from /proc/<pid>/stat (the field after the command's ")").
std::map<int, int> ParentOfEachProcess() {
    std::map<int, int> parents;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return parents;
    while (const dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 1));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        parents[pid] = parent;
    }
    closedir(proc);
    return parents;
}

std::int64_t RollupField(int pid, const std::string& field) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1));
    }
    return 0;
}

} // namespace

TreeMemory MeasureProcessTree(int rootPid) {
    const std::map<int, int> parents = ParentOfEachProcess();
    std::vector<int> tree{rootPid};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == tree[i])
                tree.push_back(pid);
        }
    }
    TreeMemory memory;
    for (const int pid : tree) {
        memory.pssKb += RollupField(pid, "Pss");
        memory.rssKb += RollupField(pid, "Rss");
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

std::string ReadyLine(std::int64_t readyNs, const TreeMemory& memory) {
    return "ready_ns=" + std::to_string(readyNs) + " pss_kb=" + std::to_string(memory.pssKb) +
           " rss_kb=" + std::to_string(memory.rssKb) + " uss_kb=" + std::to_string(memory.ussKb) +
           " processes=" + std::to_string(memory.processes) + "\n";
}

} // namespace Tarnwick::Bench
