#pragma once

#include "cli/Series.h"

namespace Tarnwick::Cli {

// Cancellation by SIGINT, SIGTERM or SIGHUP (Ctrl+C in a terminal, systemd stopping the service,
// a closed terminal): the first one asks the series to stop between snapshots; the exit code then
// names the signal (SIGHUP as SIGTERM). SIGPIPE is ignored meanwhile.
class SignalCancellation : public Cancellation {
public:
    // Installs the handlers; one object per process.
    SignalCancellation();
    ~SignalCancellation() override;
    SignalCancellation(const SignalCancellation&) = delete;
    SignalCancellation& operator=(const SignalCancellation&) = delete;

    bool Requested() const override;
    bool WaitUntil(std::chrono::steady_clock::time_point deadline) override;
    // 130 after SIGINT, 143 after SIGTERM or SIGHUP, 0 before any.
    int ExitCode() const;

private:
    // Sleeps until a stop request wakes it or `milliseconds` have passed.
    static void SleepUntilWoken(int milliseconds);
};

} // namespace Tarnwick::Cli
