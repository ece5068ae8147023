#pragma once

#include "cli/Series.h"

namespace Tarnwick::Cli {

// Cancellation by SIGINT or SIGTERM (Ctrl+C in a terminal, systemd stopping the service): the
// first one asks the series to stop between snapshots; the exit code then names the signal.
class SignalCancellation : public Cancellation {
public:
    // Installs the handlers; one object per process.
    SignalCancellation();
    ~SignalCancellation() override;
    SignalCancellation(const SignalCancellation&) = delete;
    SignalCancellation& operator=(const SignalCancellation&) = delete;

    bool Requested() const override;
    bool WaitUntil(std::chrono::steady_clock::time_point deadline) override;
    // 130 after SIGINT, 143 after SIGTERM, 0 before either.
    int ExitCode() const;

private:
    // Sleeps until a stop request wakes it or `milliseconds` have passed.
    static void SleepUntilWoken(int milliseconds);
};

} // namespace Tarnwick::Cli
