// A console is a terminal only when it can also draw the live line: its control sequences
// (clearing the line) need virtual terminal processing, which Windows 10 consoles have and turn
// on here. The C runtime's _isatty is no help: it calls the null device a terminal too.

#include "cli/Terminal.h"

#include <io.h>
#include <windows.h>

namespace Tarnwick::Cli {

namespace {

HANDLE HandleOf(std::FILE* stream) {
    const int fd = ::_fileno(stream);
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

} // namespace

bool IsTerminal(std::FILE* stream) {
    const HANDLE handle = HandleOf(stream);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
        return true;
    return ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The window's width, not the screen buffer's: the buffer may be wider than what is shown.
std::optional<int> TerminalColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(HandleOf(stream), &info))
        return std::nullopt;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? std::optional<int>(columns) : std::nullopt;
}

} // namespace Tarnwick::Cli
