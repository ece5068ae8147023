#pragma once

namespace Tarnwick::Cli {

// What tarnwick-cli's exit code tells a script, cron or systemd.
enum ExitCode : int {
    AllTaken = 0,
    OperationFailed = 1, // a take, delete or list failed
    BadUsage = 2,        // bad options or settings
    WouldPassDepthLimit = 3,
    Interrupted = 130, // SIGINT, after the running take finished
    Terminated = 143,  // SIGTERM, likewise
};

} // namespace Tarnwick::Cli
