// The console's stop requests on Windows, as SIGINT and SIGTERM on POSIX: Ctrl+C and Ctrl+Break
// interrupt (130); closing the console window, logging off and shutting down terminate (143).
// The handler runs on a thread the system starts for it, so it only records the request and wakes
// the series through an event.

#include "cli/ExitCodes.h"
#include "cli/SignalCancellation.h"
#include "support/WindowsHandles.h"

#include <atomic>
#include <windows.h>

namespace Tarnwick::Cli {
namespace {

std::atomic<int> requestedExitCode{0};
// Manual-reset: once set, every later wait sees it.
UniqueHandle wake;

BOOL WINAPI OnConsoleControl(DWORD event) {
    int exitCode = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        exitCode = Interrupted;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        exitCode = Terminated;
        break;
    default:
        return FALSE;
    }
    int none = 0;
    requestedExitCode.compare_exchange_strong(none, exitCode);
    if (wake.Valid())
        ::SetEvent(wake.Get());
    if (exitCode == Terminated) {
        // Windows ends the process as soon as this handler returns from these events, and
        // after its grace time (some seconds) if it does not: holding on gives the running take
        // that time to end, and the series its summary. The process ends with the exit code
        // the series returns, or when the system loses patience.
        ::Sleep(INFINITE);
    }
    return TRUE;
}

} // namespace

SignalCancellation::SignalCancellation() {
    wake.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

SignalCancellation::~SignalCancellation() {
    ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

bool SignalCancellation::Requested() const {
    return requestedExitCode.load() != 0;
}

void SignalCancellation::SleepUntilWoken(int milliseconds) {
    const auto slice = static_cast<DWORD>(milliseconds);
    if (wake.Valid())
        ::WaitForSingleObject(wake.Get(), slice);
    else
        ::Sleep(slice);
}

int SignalCancellation::ExitCode() const {
    return requestedExitCode.load();
}

} // namespace Tarnwick::Cli
