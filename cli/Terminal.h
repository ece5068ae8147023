#pragma once

#include <cstdio>
#include <optional>

namespace Tarnwick::Cli {

// Whether `stream` is an interactive terminal (not a pipe, file or journal).
bool IsTerminal(std::FILE* stream);

// The width in columns of the terminal `stream` writes to, as it is now (the user may resize the
// window at any time); nothing when it is no terminal or does not say.
std::optional<int> TerminalColumns(std::FILE* stream);

} // namespace Tarnwick::Cli
