// tarnwick-cli: the snapshot series without a window, for cron, systemd and ssh sessions.

#include "cli/CommandLineOptions.h"
#include "cli/Commands.h"
#include "cli/ScheduleCommands.h"
#include "cli/StatusCommand.h"
#include "support/ErrorReporter.h"
#include "support/MainThread.h"

#include <cstdio>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

// Errors go to standard error as the error dialogue would show them; the reporter adds the same
// entry to Error.log.
void PrintError(const std::string&, std::int32_t errorId, const std::string& message) {
    std::fprintf(stderr, "tarnwick-cli: error %d: %s\n", errorId, message.c_str());
    std::fflush(stderr);
}

struct Run {
    int operator()(int exitCode) const { return exitCode; }
    int operator()(const Tarnwick::Cli::TakeOptions& options) const {
        return Tarnwick::Cli::RunTake(options);
    }
    int operator()(const Tarnwick::Cli::ListVmsOptions& options) const {
        return Tarnwick::Cli::RunListVms(options);
    }
    int operator()(const Tarnwick::Cli::ScheduleAddOptions& options) const {
        return Tarnwick::Cli::RunScheduleAdd(options);
    }
    int operator()(const Tarnwick::Cli::ScheduleListOptions& options) const {
        return Tarnwick::Cli::RunScheduleList(options);
    }
    int operator()(const Tarnwick::Cli::ScheduleRemoveOptions& options) const {
        return Tarnwick::Cli::RunScheduleRemove(options);
    }
    int operator()(const Tarnwick::Cli::ScheduleRunOptions& options) const {
        return Tarnwick::Cli::RunScheduleRun(options);
    }
    int operator()(const Tarnwick::Cli::StatusOptions& options) const {
        return Tarnwick::Cli::RunStatus(options);
    }
};

} // namespace

int main(int argc, char** argv) {
    Tarnwick::MainThreadId = std::this_thread::get_id();
    Tarnwick::SetErrorPresenter(&PrintError);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return std::visit(Run{}, Tarnwick::Cli::ParseCommandLine(arguments));
}
