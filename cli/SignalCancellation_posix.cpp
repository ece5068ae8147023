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
    // A closed terminal or ssh session ends the series as systemd's stop would: the snapshot
    // VirtualBox is taking still gets reported, wherever the report can go.
    ::sigaction(SIGHUP, &action, nullptr);
    // A reader of the output that has gone (`| head`) must not end a series: failed writes of
    // progress lines are dropped, errors still reach Error.log.
    ::signal(SIGPIPE, SIG_IGN);
}

SignalCancellation::~SignalCancellation() {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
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
    case SIGHUP:
        return Terminated;
    default:
        return 0;
    }
}

} // namespace Tarnwick::Cli
