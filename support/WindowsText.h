#pragma once

// Text between the Win32 API's wide strings and the program's narrow ones (Windows builds only).

#include <string>
#include <string_view>

namespace Tarnwick {

// Wide text in the program's narrow encoding, the system's ANSI code page (the inverse of
// NarrowToWide). A character the code page lacks becomes its default character ("?"); the
// result ends at the first NUL.
std::string WideToNarrow(std::wstring_view text);

} // namespace Tarnwick
