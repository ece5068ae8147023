#pragma once

#include <string>

// The system calls of hold-file-lock (HoldFileLock_<os>.cpp).
namespace HoldFileLock {

extern const char Separator;
long long ProcessId();
// Creates the file (it must not exist), writes `bytes` and keeps it as the settings writer keeps
// its temporary file until the process ends.
bool CreateAndHold(const std::string& path, const std::string& bytes);
// Writes to standard output as it is, without line-end translation.
bool WriteToStandardOutput(const std::string& bytes);
[[noreturn]] void WaitForever();

} // namespace HoldFileLock
