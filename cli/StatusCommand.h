#pragma once

#include "cli/CommandLineOptions.h"

namespace Tarnwick::Cli {

// `status`: each schedule's health, one line each (or JSON); the exit code is the worst health,
// in the monitoring plugins' terms (0 ok, 1 warning, 2 critical, 3 unknown).
int RunStatus(const StatusOptions& options);

} // namespace Tarnwick::Cli
