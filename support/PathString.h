#pragma once

#include <string>

namespace Tarnwick {

// File-system names: UTF-16 on Windows (the wide Win32 calls), bytes as given on POSIX.
#if defined(_WIN32)
using PathChar = wchar_t;
#define TARNWICK_PATH(text) L##text
#else
using PathChar = char;
#define TARNWICK_PATH(text) text
#endif
using PathString = std::basic_string<PathChar>;

} // namespace Tarnwick
