// Starts Tarnwick's start-up path and the bare WebKitGTK reference alternately, several times,
// and compares the time from process start to a usable window (Tarnwick: the form filled and the
// machine list answered by the VBoxManage stand-in; the bare window: the same page loaded) and
// the memory of each process tree (app + web + network processes). Needs a display: run under
// xvfb-run.
#include "ProcessTreeMemory.h"
#include "config/AppConfig.h"
#include "config/SettingsWriter.h"
#include "support/MainThread.h"
#include "support/PosixHandles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Handed unchanged to every posix_spawn, so the started programs inherit the HOME and
// XDG_DATA_HOME that main sets.
extern char** environ;

namespace {

// One run of one program, parsed from the ready line it prints: times in milliseconds from just
// before posix_spawn, and memory in MB (kB divided by 1024).
struct Sample {
    double startupMs;
    double drawnMs; // until a frame has been painted after the ready moment
    double cpuMs;
    double pssMb;
    double rssMb;
    double ussMb;
    int processes;
};

// Reads the integer after "name=" anywhere in the line; stoll stops at the first non-digit, so
// later fields are ignored. For "ready_ns=1500 drawn_ns=1900" and "drawn_ns" it returns 1900. A
// missing name throws runtime_error quoting the line, and stoll throws when no digits follow.
std::int64_t Field(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(name + "=");
    if (at == std::string::npos)
        throw std::runtime_error("no " + name + " in: " + line);
    return std::stoll(line.substr(at + name.size() + 1));
}

// Runs a program to its end; false when it failed.
bool RunToEnd(std::vector<std::string> words) {
    // Takes the words by value so that data() yields the writable char* posix_spawn expects; the
    // array must end in nullptr.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    Tarnwick::SpawnFileActions actions;
    // The child's stdout goes to /dev/null so the setup commands print nothing into the report;
    // stderr is left alone.
    posix_spawn_file_actions_addopen(actions.Get(), 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int status = 0;
    // posix_spawn does no PATH search, so words[0] must be a path. The result is true only if the
    // start succeeds, waitpid reaps that child, and the child exits normally with code 0.
    return posix_spawn(&pid, argv[0], actions.Get(), nullptr, argv.data(), environ) == 0 &&
           waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The stand-in as VirtualBox with three machines, and settings that point Tarnwick at it.
bool PrepareVirtualBox(const std::string& folder) {
    const std::string vbox = folder + "/vbox";
    const std::string program = vbox + "/VBoxManage";
    // Stops at the first failing step: make folder/vbox, copy the program TARNWICK_BENCH_STANDIN
    // names in as VBoxManage, then run it with "standin reset".
    if (!RunToEnd({"/bin/mkdir", "-p", vbox}) ||
        !RunToEnd({"/bin/cp", TARNWICK_BENCH_STANDIN, program}) ||
        !RunToEnd({program, "standin", "reset"}))
        return false;
    // Registers three machines; the settings below select the second one by name.
    for (const char* machine : {"Debian 12 Build Server", "Windows 11 Test", "Ubuntu 24.04 CI"})
        if (!RunToEnd({program, "createvm", "--name", machine, "--register"}))
            return false;
    // Records this thread as the main thread before the settings object is made and written.
    Tarnwick::MainThreadId = std::this_thread::get_id();
    Tarnwick::AppConfig::AppConfig settings;
    settings.SetAppVersion();
    settings.SetConfigVersion();
    settings.SetNumSnaps(10);
    settings.SetSnapsInterval(300);
    settings.SetSnapsTimeout(60);
    settings.SetVboxPath(vbox);
    settings.SetVmName("Windows 11 Test");
    settings.SetSnapsPrefix("Snapshot_");
    return Tarnwick::AppConfig::WriteNewAppConfig(&settings);
}

Sample Run(const std::string& program) {
    // The pipe is O_CLOEXEC, so the measured program inherits neither end as such. adddup2 makes a
    // copy of the write end onto fd 1 without that flag, so the program's stdout stays open.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    Tarnwick::UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
    Tarnwick::SpawnFileActions actions;
    posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), 1);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    // Taken just before the spawn. ready_ns and drawn_ns are CLOCK_REALTIME values too, so their
    // difference is the time from start: startNs 2,000,000,000 and ready_ns 2,450,000,000 give 450
    // ms.
    const std::int64_t startNs = Tarnwick::Bench::WallClockNs();
    const int spawned = posix_spawn(&pid, program.c_str(), actions.Get(), nullptr, argv, environ);
    // The parent must close its own write end right after the spawn; while it stays open, read
    // never sees end of file and the loop below blocks forever.
    writeEnd.Reset();
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program);
    std::string output;
    char buffer[4096];
    // Ends at end of file, which comes once the program and every descendant holding its stdout
    // have closed it; a read error also ends the loop.
    for (ssize_t n; (n = read(readEnd.Get(), buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    // The exit status is not checked: a run counts as long as every field appears in the output,
    // otherwise Field throws.
    waitpid(pid, &status, 0);
    return {static_cast<double>(Field(output, "ready_ns") - startNs) / 1e6,
            static_cast<double>(Field(output, "drawn_ns") - startNs) / 1e6,
            static_cast<double>(Field(output, "cpu_ms")),
            static_cast<double>(Field(output, "pss_kb")) / 1024.0,
            static_cast<double>(Field(output, "rss_kb")) / 1024.0,
            static_cast<double>(Field(output, "uss_kb")) / 1024.0,
            static_cast<int>(Field(output, "processes"))};
}

// Sorts a copy. An odd count gives the middle value; an even count gives the mean of the two
// middle values, so {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5. Needs at least one value.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    // At least one run: no argument gives 5, and a non-number or zero, which atoi reads as 0,
    // gives 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "needs a display: xvfb-run -a %s [runs]\n", argv[0]);
        return 2;
    }
    // Tarnwick must not find or write real settings.
    char folder[] = "/tmp/tarnwick-bench-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so folder then holds the created directory's name.
    if (mkdtemp(folder) == nullptr)
        return 1;
    // Set before PrepareVirtualBox writes the settings and before any run, so both see the
    // temporary folder as home.
    setenv("HOME", folder, 1);
    setenv("XDG_DATA_HOME", (std::string(folder) + "/data").c_str(), 1);
    if (!PrepareVirtualBox(folder)) {
        std::fprintf(stderr, "cannot prepare the VBoxManage stand-in in %s\n", folder);
        return 1;
    }

    std::vector<Sample> app, bare;
    for (int i = 0; i < runs; ++i) {
        // Alternated, so that a change in the machine's load hits both alike.
        app.push_back(Run(TARNWICK_BENCH_APP));
        bare.push_back(Run(TARNWICK_BENCH_BARE));
        std::printf("run %d: tarnwick %.0f ms (drawn %.0f ms, CPU %.0f ms) %.1f MB PSS (%d "
                    "processes) | bare %.0f ms (drawn %.0f ms, CPU %.0f ms) %.1f MB PSS (%d "
                    "processes)\n",
                    i + 1, app.back().startupMs, app.back().drawnMs, app.back().cpuMs,
                    app.back().pssMb, app.back().processes, bare.back().startupMs,
                    bare.back().drawnMs, bare.back().cpuMs, bare.back().pssMb,
                    bare.back().processes);
    }
    auto median = [](const std::vector<Sample>& samples, double Sample::*field) {
        std::vector<double> values;
        for (const Sample& s : samples)
            values.push_back(s.*field);
        return Median(values);
    };
    const double appMs = median(app, &Sample::startupMs), bareMs = median(bare, &Sample::startupMs);
    const double appDrawnMs = median(app, &Sample::drawnMs);
    const double bareDrawnMs = median(bare, &Sample::drawnMs);
    const double appPss = median(app, &Sample::pssMb), barePss = median(bare, &Sample::pssMb);
    const double appRss = median(app, &Sample::rssMb), bareRss = median(bare, &Sample::rssMb);
    const double appUss = median(app, &Sample::ussMb), bareUss = median(bare, &Sample::ussMb);
    const double appCpu = median(app, &Sample::cpuMs), bareCpu = median(bare, &Sample::cpuMs);
    // Each ratio is Tarnwick over the bare window, so a value below 1 means Tarnwick was faster or
    // smaller.
    std::printf("median start to usable window: tarnwick (form filled) %.0f ms, bare (page loaded) "
                "%.0f ms, ratio %.3f (goal <= 0.85)\n",
                appMs, bareMs, appMs / bareMs);
    std::printf("median start to the first frame painted after that: tarnwick %.0f ms, bare %.0f "
                "ms, ratio %.3f\n",
                appDrawnMs, bareDrawnMs, appDrawnMs / bareDrawnMs);
    std::printf("median CPU time to a usable window (all processes): tarnwick %.0f ms, bare %.0f "
                "ms, ratio %.3f\n",
                appCpu, bareCpu, appCpu / bareCpu);
    std::printf("median memory (PSS): tarnwick %.1f MB, bare %.1f MB, ratio %.3f (goal <= 0.6)\n",
                appPss, barePss, appPss / barePss);
    std::printf("median memory (RSS): tarnwick %.1f MB, bare %.1f MB, ratio %.3f\n", appRss,
                bareRss, appRss / bareRss);
    std::printf("median memory (USS): tarnwick %.1f MB, bare %.1f MB, ratio %.3f\n", appUss,
                bareUss, appUss / bareUss);
    // Removes the temporary folder, with its settings and machines, through the shell; if the
    // removal fails the exit code becomes 1.
    std::string cleanup = std::string("rm -rf ") + folder;
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
