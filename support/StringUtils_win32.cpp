#include "support/StringUtils.h"

#include <climits>
#include <windows.h>

namespace Tarnwick {

// The narrow encoding on Windows is the system's ANSI code page (not the thread's).
std::wstring NarrowToWide(const std::string& text) {
    // As from a C string: the conversion ends at the first NUL.
    const std::size_t length = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
    if (length == 0 || length > static_cast<std::size_t>(INT_MAX))
        return std::wstring();
    const int narrowLength = static_cast<int>(length);
    const int wideLength = ::MultiByteToWideChar(CP_ACP, 0, text.data(), narrowLength, nullptr, 0);
    if (wideLength <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), narrowLength, wide.data(), wideLength);
    return wide;
}

} // namespace Tarnwick
