#pragma once

#include "cli/CommandLineOptions.h"

namespace Tarnwick::Cli {

// `schedule add|list|remove|run`; each returns the exit code.
int RunScheduleAdd(const ScheduleAddOptions& options);
int RunScheduleList(const ScheduleListOptions& options);
int RunScheduleRemove(const ScheduleRemoveOptions& options);
int RunScheduleRun(const ScheduleRunOptions& options);

} // namespace Tarnwick::Cli
