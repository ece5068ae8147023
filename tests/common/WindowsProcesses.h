#pragma once

// Starting programs on Windows, shared by the tests' _win32 files.

#include "support/WindowsHandles.h"

#include <string>
#include <vector>

namespace Tarnwick::Testing::Windows {

// The command line that the C runtime splits back into exactly `argv`: each argument in double
// quotes, inner quotes and the backslashes before them escaped. Narrow text through the ANSI
// code page. Written here on its own, so tests of the program's quoting do not lean on it.
std::wstring CommandLineFor(const std::vector<std::string>& argv);

struct StartedProcess {
    UniqueHandle process;
    unsigned long id = 0;
};

// Starts argv[0] (a path) with the given standard handles (inheritable ones; null gives the
// program none) and no window, or on this process's console (`onOurConsole`, where a console
// control event reaches it). Throws std::runtime_error when it cannot be started.
StartedProcess StartProcess(const std::vector<std::string>& argv, HANDLE input, HANDLE output,
                            HANDLE error, bool onOurConsole = false);

// A pipe whose read end stays with this process and whose write end a child may inherit.
struct InheritablePipe {
    UniqueHandle read;
    UniqueHandle write;
};
InheritablePipe MakeInheritablePipe();

// A file for a child's output, opened for it to inherit.
UniqueHandle CreateInheritableFile(const std::string& path);

// The null device for a child's standard input.
UniqueHandle OpenInheritableNull();

} // namespace Tarnwick::Testing::Windows
