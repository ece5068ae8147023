#include "support/WindowsText.h"

#include <algorithm>
#include <climits>
#include <windows.h>

namespace Tarnwick {

std::string WideToNarrow(std::wstring_view text) {
    const std::size_t length = std::min(text.find(L'\0'), text.size());
    if (length == 0 || length > static_cast<std::size_t>(INT_MAX))
        return std::string();
    const int wideLength = static_cast<int>(length);
    const int narrowLength =
        ::WideCharToMultiByte(CP_ACP, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (narrowLength <= 0)
        return std::string();
    std::string narrow(static_cast<std::size_t>(narrowLength), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), wideLength, narrow.data(), narrowLength, nullptr,
                          nullptr);
    return narrow;
}

} // namespace Tarnwick
