#pragma once

#include "cli/CommandLineOptions.h"

namespace Tarnwick::Cli {

// The two commands; each returns the process's exit code (ExitCodes.h).
int RunTake(const TakeOptions& options);
int RunListVms(const ListVmsOptions& options);

} // namespace Tarnwick::Cli
