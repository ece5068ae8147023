#pragma once

#include "support/PathString.h"

#include <functional>
#include <string>

namespace Tarnwick::Testing {

// Whether the tests run on Windows: tests of what Windows does not have skip themselves there.
#if defined(_WIN32)
inline constexpr bool OnWindows = true;
#else
inline constexpr bool OnWindows = false;
#endif

// Whether the tests run under Wine, whose answers differ from Windows' where noted (false on
// POSIX).
bool UnderWine();

// The separator of this platform's paths, as the program writes them.
inline constexpr char NativeSeparator = OnWindows ? '\\' : '/';

// How a text file (opened in text mode) ends its lines on disk.
inline constexpr const char* TextFileLineEnd = OnWindows ? "\r\n" : "\n";

// Paths between the tests' narrow strings and the program's file-system names: the same bytes on
// POSIX; on Windows through the ANSI code page, the program's narrow encoding.
PathString NativePath(const std::string& path);
std::string NarrowPath(const PathString& path);

// The system's ANSI code page (Windows); 0 on POSIX, whose narrow text is UTF-8.
unsigned AnsiCodePage();
// Wide text in the ANSI code page (Windows only: throws std::logic_error on POSIX).
std::string ToAnsiCodePage(const std::wstring& text);

// The system's own words for "no such file" (the error code 2 on both kinds of system).
std::string FileNotFoundMessage();

// For its lifetime, this process's standard input is a pipe that holds `text` and never ends.
class StandardInputReplaced {
public:
    explicit StandardInputReplaced(const std::string& text);
    ~StandardInputReplaced();
    StandardInputReplaced(const StandardInputReplaced&) = delete;
    StandardInputReplaced& operator=(const StandardInputReplaced&) = delete;

private:
    std::function<void()> restore;
};

} // namespace Tarnwick::Testing
