// A console is a terminal only when it can also draw the live line: its control sequences
// (clearing the line) need virtual terminal processing, which Windows 10 consoles have and turn
// on here. The C runtime's _isatty is no help: it calls the null device a terminal too.

#include "cli/Terminal.h"

#include <io.h>
#include <windows.h>

namespace Tarnwick::Cli {

bool IsTerminal(std::FILE* stream) {
    const int fd = ::_fileno(stream);
    if (fd < 0)
        return false;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
        return true;
    return ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

} // namespace Tarnwick::Cli
