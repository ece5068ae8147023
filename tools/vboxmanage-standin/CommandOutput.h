#pragma once

#include "Faults.h"

#include <string>
#include <string_view>
#include <vector>

// How the stand-in writes, in VirtualBox's shape: results on stdout, progress and errors on
// stderr. Every write is flushed at once, so the two streams keep their order when a caller
// joins them in one pipe.
namespace VBoxManageStandin {

void WriteOut(std::string_view bytes);
void WriteErr(std::string_view bytes);

// Error lines on stderr, each prefixed "VBoxManage: error: ".
void WriteVBoxErrors(const std::vector<std::string>& lines);

// VirtualBox's error for a machine it does not know, with the command's own Context line.
void WriteUnknownMachine(const std::string& vm, const std::string& context);

constexpr int SyntaxExitCode = 2;
// A command-line error as VirtualBox words it; returns the syntax exit code.
int SyntaxError(const std::string& message);

// The progress line on stderr, "0%...10%...", ..., "100%" and a line feed, its eleven steps
// spread evenly over durationMs. When invisible, only waits.
void ShowProgress(long long durationMs, bool visible);
// The start of a progress line that ends early with the failure's name.
void ShowFailedProgress(const std::string& errorName, bool visible);

// Writes the faults' extra stdout output (extra text, invalid UTF-8, filler) and returns the
// exit code the command ends with.
int FinishCommand(int exitCode, const CommandFaults& faults);

} // namespace VBoxManageStandin
