#pragma once

// What the helper program needs from the system (ChildToolPlatform_<os>.cpp).

#include <cstddef>

namespace ChildTool {

// Standard output and standard error pass bytes unchanged (no line-end translation).
void UseBinaryOutput();
// write(2): the count written, or a negative number on failure.
long long Write(int fd, const char* data, std::size_t size);
void SleepMilliseconds(long milliseconds);
[[noreturn]] void WaitForever();
// Ends the process by the signal (POSIX); the caller returns 91 when it comes back.
void RaiseSignal(int signal);
// Reads standard input to its end; how many bytes it held.
std::size_t CountInputBytes();
// Whether the process was started as the leader of a process group of its own (on Windows: in a
// new process group, which ignores the console's Ctrl+C).
bool LeadsOwnProcessGroup();
// Whether a handle (Windows) or file descriptor (POSIX) of this number is open in this process.
bool HoldsHandle(unsigned long long value);
// Starts a process that holds this one's standard output and waits forever; its process ID, or
// a negative number.
long long StartWaitingGrandchild(const char* self);

} // namespace ChildTool
