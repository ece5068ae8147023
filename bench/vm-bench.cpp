// The runner's overhead, run on demand: ChildProcess::ExecuteProc + GetOutput against a bare
// posix_spawn + waitpid of the same child, alternated in one run, as the ratio of the medians
// (goal <= 1.15).
// Usage: vm-bench [runs]   (default 300 runs of each child start)

#include "vm/ChildProcess.h"
#include "vm/CommandLine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Passed to the bare posix_spawn so that its child gets the same environment as the runner's.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Microseconds = std::chrono::duration<double, std::micro>;

// The child's path, a mode word and two texts. The same list feeds the runner's quoted command
// line and the bare argv, so both paths start an identical child.
const std::vector<std::string> ChildArguments = {
    TARNWICK_BENCH_CHILD, "stderr-then-stdout",
    "0%...10%...20%...30%...40%...50%...60%...70%...80%...90%...100%\n",
    "Snapshot taken. UUID: 0b3a6e53-27e4-4f6c-9a63-1f3d4e2a7c11\n"};

// Sorts a copy and takes the upper of the two middle values for an even count; runs is at least 1,
// so the vector is never empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Times the construction, start, wait and exit-code check of one ChildProcess. A failure or
// nonzero exit ends the whole program, so no broken sample reaches the median.
double RunnerOnce(const std::string& commandLine) {
    const auto start = Clock::now();
    Tarnwick::Vm::ChildProcess child(commandLine);
    if (!child.ExecuteProc() || child.GetProcExitCode() != 0) {
        std::fprintf(stderr, "the runner failed\n");
        std::exit(1);
    }
    return Microseconds(Clock::now() - start).count();
}

double BareOnce(std::vector<char*>& argv) {
    const auto start = Clock::now();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdout opens on /dev/null and stderr then becomes a copy of it, so the child prints nothing.
    // A status of 0 means a normal exit with code 0.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || status != 0) {
        std::fprintf(stderr, "the bare start failed\n");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return Microseconds(Clock::now() - start).count();
}

void RunnerOverhead(int runs) {
    // Quotes each argument with CommandLine::QuoteArgument and joins them with single spaces.
    std::string commandLine;
    for (const std::string& argument : ChildArguments)
        commandLine +=
            (commandLine.empty() ? "" : " ") + Tarnwick::Vm::CommandLine::QuoteArgument(argument);
    // A copy, because argv needs writable char* that stay valid for every BareOnce call.
    std::vector<std::string> arguments = ChildArguments;
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The runner lives on a worker thread in the program; run it on one here too.
    std::vector<double> runner, bare;
    std::thread([&] {
        // Ten untimed pairs come first, keeping the first starts' one-time costs out of the
        // medians.
        for (int i = 0; i < 10; ++i) { // warm-up
            RunnerOnce(commandLine);
            BareOnce(argv);
        }
        for (int i = 0; i < runs; ++i) {
            runner.push_back(RunnerOnce(commandLine));
            bare.push_back(BareOnce(argv));
        }
    }).join();
    const double runnerMedian = Median(runner), bareMedian = Median(bare);
    std::printf("child start, median of %d: runner %.0f us, bare posix_spawn+waitpid %.0f us, "
                "ratio %.3f (goal <= 1.15)\n",
                runs, runnerMedian, bareMedian, runnerMedian / bareMedian);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    RunnerOverhead(runs);
    return 0;
}
