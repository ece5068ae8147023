/*
 * POSIX versions of the helper program's system calls, each a thin wrapper over one or two system
 * calls. Output needs no binary mode here, the grandchild is a fork that pauses forever with the
 * inherited descriptors, and a handle counts as held when fcntl accepts it.
 */
#include "ChildToolPlatform.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ChildTool {

void UseBinaryOutput() {}

long long Write(int fd, const char* data, std::size_t size) {
    return ::write(fd, data, size);
}

void SleepMilliseconds(long milliseconds) {
    ::usleep(static_cast<useconds_t>(milliseconds * 1000));
}

void WaitForever() {
    for (;;)
        ::pause();
}

void RaiseSignal(int signal) {
    ::raise(signal);
}

std::size_t CountInputBytes() {
    std::size_t inputBytes = 0;
    char buffer[4096];
    // Reading stops at end of input (0) or on an error (-1), so only bytes actually read are
    // counted.
    for (ssize_t n; (n = ::read(0, buffer, sizeof buffer)) > 0;)
        inputBytes += static_cast<std::size_t>(n);
    return inputBytes;
}

bool HoldsHandle(unsigned long long value) {
    return ::fcntl(static_cast<int>(value), F_GETFD) != -1;
}

bool LeadsOwnProcessGroup() {
    return ::getpgrp() == ::getpid();
}

long long StartWaitingGrandchild(const char*) {
    const pid_t pid = ::fork();
    if (pid == 0)
        WaitForever();
    return pid;
}

} // namespace ChildTool
