#pragma once

#include <cstdio>

namespace Tarnwick::Cli {

// Whether `stream` is an interactive terminal (not a pipe, file or journal).
bool IsTerminal(std::FILE* stream);

} // namespace Tarnwick::Cli
