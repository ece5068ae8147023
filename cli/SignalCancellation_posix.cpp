#include "cli/ExitCodes.h"
#include "cli/SignalCancellation.h"
#include "support/PosixHandles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Tarnwick::Cli {
namespace {

std::atomic<int> receivedSignal{0};
// The handler wakes a waiting series through this pipe (write end non-blocking).
int wakeRead = -1;
int wakeWrite = -1;

extern "C" void OnStopSignal(int signal) {
    const int savedErrno = errno;
    int none = 0;
    receivedSignal.compare_exchange_strong(none, signal);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
    errno = savedErrno;
}

} // namespace

SignalCancellation::SignalCancellation() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = ends[0];
        wakeWrite = ends[1];
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

SignalCancellation::~SignalCancellation() {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    UniqueFd(wakeRead).Reset();
    UniqueFd(wakeWrite).Reset();
    wakeRead = wakeWrite = -1;
}

bool SignalCancellation::Requested() const {
    return receivedSignal.load() != 0;
}

void SignalCancellation::SleepUntilWoken(int milliseconds) {
    pollfd wake{wakeRead, POLLIN, 0};
    ::poll(&wake, wakeRead >= 0 ? 1 : 0, milliseconds);
}

int SignalCancellation::ExitCode() const {
    switch (receivedSignal.load()) {
    case SIGINT:
        return Interrupted;
    case SIGTERM:
        return Terminated;
    default:
        return 0;
    }
}

} // namespace Tarnwick::Cli
