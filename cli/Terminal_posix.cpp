#include "cli/Terminal.h"

#include <unistd.h>

namespace Tarnwick::Cli {

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) != 0;
}

} // namespace Tarnwick::Cli
