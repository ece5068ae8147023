#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::Testing {

// What a finished child process left: its exit code (the negated signal number when a signal
// ended it) and what it wrote.
struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// How a run ended by a kill reads (a kill ends a hanging run): -SIGKILL on POSIX, the code
// the kill gave TerminateProcess on Windows.
extern const int KilledExitCode;

// The VBoxManage stand-in (tools/vboxmanage-standin) installed as <folder>/VBoxManage with a
// fresh state. Every call runs the real program as a child process (argument vector, no shell).
// Failures of the helper itself (a refused "standin" command, an unreadable log) throw
// std::runtime_error.
class Standin {
public:
    explicit Standin(const std::string& folder); // copies the program in, then "standin reset"
    ~Standin();                                  // ends invocations of it that still hang
    Standin(const Standin&) = delete;
    Standin& operator=(const Standin&) = delete;

    const std::string& Folder() const { return folder; }
    std::string ExecutablePath() const;
    // VirtualBox's name for the program: "VBoxManage" or "VBoxManage.exe".
    static std::string ExecutableName();
    // What VBoxManage writes on standard error for a machine it does not know, written out here
    // as VirtualBox words it, so tests compare the stand-in (and what reaches the user) to it.
    static std::string UnknownMachineError(const std::string& vm);
    // The warning lines real installations print on stdout before every command's output (the
    // stand-in's "output.warnings"), as VirtualBox prints them: VirtualBox 7.0.16 and later when
    // LOGNAME or USER names another user; Linux's wrapper script when vboxdrv is not loaded.
    static std::string UserWarning();
    static std::string DriverWarning();

    using Result = ProcessResult;
    // Runs the stand-in and waits for it to end (use BackgroundRun for a run that hangs).
    // stdout and stderr apart.
    Result Run(const std::vector<std::string>& args) const;
    // stdout and stderr through one pipe, as Tarnwick's runner reads them; everything is in out.
    Result RunMerged(const std::vector<std::string>& args) const;

    // "standin set <key> <value>"; an empty value clears the key.
    void Set(const std::string& key, const std::string& value) const;
    void Reset() const;
    // "createvm --name <name> --register"; returns the machine's UUID.
    std::string CreateVm(const std::string& name) const;
    // "standin fill": adds a chain of count snapshots named prefix1..prefixN below the current
    // one at once, unlogged (to reach the depth limit quickly).
    void Fill(const std::string& vm, int count, const std::string& prefix) const;

    struct Invocation {
        long long startMs = 0;
        std::optional<long long> endMs; // none while running or hanging
        std::optional<int> exitCode;    // none while running or hanging
        long long pid = 0;
        std::vector<std::string> argv; // argv[1..], exact bytes
    };
    // Every VirtualBox command run since the last reset, in starting order ("standin" commands
    // are not recorded).
    std::vector<Invocation> Log() const;

    struct Snapshot {
        std::string name;
        std::string uuid;
        std::string parentUuid; // empty for the root
        std::string description;
        long long takenMs = 0; // when its take began
        bool current = false;
    };
    // The machine's snapshots in the order they were taken.
    std::vector<Snapshot> Snapshots(const std::string& vm) const;

    // Kills the processes of this stand-in whose log entries have no end (hanging runs).
    void EndHangingInvocations() const;

private:
    std::string folder;
};

// A stand-in run in the background, its output going to files beside the stand-in; for runs
// that hang. Killed (and reaped) on destruction when still running.
class BackgroundRun {
public:
    BackgroundRun(const Standin& standin, const std::vector<std::string>& args);
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    long long Pid() const { return pid; }
    bool Running();
    std::string Out() const;
    std::string Err() const;
    // Kills the process if it still runs and returns how it ended (see ProcessResult).
    int Kill();

private:
    long long pid = 0;
    std::optional<int> exitCode;
    std::string outPath;
    std::string errPath;
};

} // namespace Tarnwick::Testing
