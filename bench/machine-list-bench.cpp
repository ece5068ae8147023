// The machine list's cost, run on demand: parsing a `list vms` output of 10,000 machines and
// building the drop-down's options markup (goal <= 20 ms).

#include "app/MachineOptions.h"
#include "vm/VmControl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <time.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Microseconds = std::chrono::duration<double, std::micro>;

// Unlike the wall clock, not stretched by other processes on a busy machine.
double ThreadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void ParseAndMarkup() {
    std::string output;
    for (int i = 0; i < 10000; ++i)
        output += "\"Machine <" + std::to_string(i) + "> & \"friends\"\" {" +
                  std::to_string(10000000 + i) + "-1c2d-4e5f-8a9b-0c1d2e3f4a5b}\r\n";
    std::vector<double> times, cpuTimes;
    std::size_t markupSize = 0;
    for (int run = 0; run < 21; ++run) {
        const double cpuStart = ThreadCpuMilliseconds();
        const auto start = Clock::now();
        const std::vector<std::string> names = Tarnwick::Vm::ParseVmNames(output);
        markupSize = Tarnwick::App::BuildVmOptionsMarkup(names).size();
        times.push_back(Microseconds(Clock::now() - start).count() / 1000);
        cpuTimes.push_back(ThreadCpuMilliseconds() - cpuStart);
    }
    std::printf("list vms parsing + options markup, 10,000 machines (%zu bytes in, %zu bytes "
                "out), median of 21: %.2f ms (goal <= 20 ms), thread CPU time %.2f ms\n",
                output.size(), markupSize, Median(times), Median(cpuTimes));
}

} // namespace

int main() {
    ParseAndMarkup();
    return 0;
}
