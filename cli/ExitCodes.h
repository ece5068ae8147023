#pragma once

#include <array>

namespace Tarnwick::Cli {

// What tarnwick-cli's exit code tells a script, cron or systemd.
enum ExitCode : int {
    AllTaken = 0,
    OperationFailed = 1, // a take, delete or list failed
    BadUsage = 2,        // bad options or settings
    WouldPassDepthLimit = 3,
    MachineLocked = 4, // another run held the machine for longer than --lock-wait
    Interrupted = 130, // SIGINT, after the running take finished
    Terminated = 143,  // SIGTERM, likewise
};

struct ExitCodeMeaning {
    ExitCode code;
    const char* meaning;
};

// Every exit code with what it tells the user, as the help lists them.
inline constexpr std::array<ExitCodeMeaning, 7> ExitCodeMeanings{{
    {AllTaken, "all snapshots were taken (list-vms: the machines were listed)"},
    {OperationFailed, "a take, delete or list failed; the error says why"},
    {BadUsage, "bad options, settings that cannot be read, or no VBoxManage in the folder"},
    {WouldPassDepthLimit, "the series would pass VirtualBox's limit of nested snapshots"},
    {MachineLocked, "another Tarnwick run held the machine for longer than --lock-wait"},
    {Interrupted, "stopped by Ctrl+C, after the snapshot under way"},
    {Terminated,
     "stopped by SIGTERM or a closed terminal or console, after the snapshot under way"},
}};

} // namespace Tarnwick::Cli
