#pragma once

#include "support/PathString.h"

#include <optional>

namespace Tarnwick::Schedule {

// tarnwick-cli's absolute path: the running program itself when it is tarnwick-cli, else the
// tarnwick-cli beside it (the window's folder holds both). None when the system does not say
// where the running program lies.
std::optional<PathString> CommandLineProgramPath();

} // namespace Tarnwick::Schedule
