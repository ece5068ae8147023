#pragma once

#include "vm/ChildProcess.h"
#include "vm/VmControl.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Tarnwick::Vm {

// Runs `commandLine` with a runner of its own (the runner's default time-out when there is no
// `timeoutSeconds`) and waits for it. Raises `notInitiated` when no runner can be had and
// `notExecuted` when the run fails (off the UI thread the runner's own, innermost text
// arrives instead). `observer` (when set) follows the progress line while the command runs.
CommandRun RunCommand(const std::string& commandLine, std::optional<std::int32_t> timeoutSeconds,
                      const char* notInitiated, const char* notExecuted,
                      ChildProcess::ProgressObserver observer = {});

} // namespace Tarnwick::Vm
