#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::Testing {

// Runs a program (found along PATH when the name has no slash) with the current environment
// and waits for it; stdout and stderr together. An exit by signal N reads as -N; a program that
// could not be started as -1000 - errno.
struct Finished {
    int exitCode;
    std::string output;
};
Finished RunToEnd(const std::vector<std::string>& argv);

// A program started in the background (by path, with an argument vector, no shell) with its
// standard output on a pipe; killed and waited for on destruction while it still runs.
class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string>& argv);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // What it writes up to and including the first `end` byte; nothing when the program ends
    // before or the limit passes.
    std::optional<std::string> ReadThrough(char end, std::chrono::milliseconds limit);
    // False once it has ended by itself.
    bool Running();
    // Ends it as a crash would (SIGKILL, TerminateProcess) and waits for it; true when it was
    // still running and the kill is what ended it.
    bool KillAndWait();

    struct State;

private:
    std::unique_ptr<State> state;
};

long long CurrentProcessId();

// Whether a process with this ID is still there (running, or ended but not yet reaped / its
// last handle not yet closed).
bool ProcessExists(long long pid);
// Kills a process by ID; true when the kill was delivered.
bool KillProcess(long long pid);

} // namespace Tarnwick::Testing
