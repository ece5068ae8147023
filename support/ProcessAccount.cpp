#include "support/ProcessAccount.h"

#include <algorithm>

namespace Tarnwick {

bool SameUserName(std::string_view first, std::string_view second) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return std::equal(first.begin(), first.end(), second.begin(), second.end(),
                      [&](char a, char b) { return lower(a) == lower(b); });
}

} // namespace Tarnwick
