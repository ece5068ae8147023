#pragma once

#include "common/Standin.h"

#include <string>
#include <vector>

// The platform part of the stand-in helper (StandinProcess_<os>.cpp).
namespace Tarnwick::Testing::StandinProcess {

// The name the stand-in is installed under: VirtualBox's, "VBoxManage" or "VBoxManage.exe".
extern const char* const ExecutableName;

// Copies an executable file, keeping it executable.
void CopyExecutable(const std::string& from, const std::string& to);

// Runs a program with an argument vector and waits for it, reading its output meanwhile.
ProcessResult Run(const std::string& program, const std::vector<std::string>& args, bool merged);

// Starts a program with its stdout and stderr going to files; returns its process id.
long long Start(const std::string& program, const std::vector<std::string>& args,
                const std::string& outPath, const std::string& errPath);
// Without blocking: how the process ended, or nothing while it runs.
std::optional<int> Poll(long long pid);
// Kills and reaps the process; returns how it ended.
int KillAndWait(long long pid);

// Kills a process that is not our child, but only while it still runs the given program.
void KillIfRunning(long long pid, const std::string& program);

} // namespace Tarnwick::Testing::StandinProcess
