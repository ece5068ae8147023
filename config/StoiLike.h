#pragma once

#include <cstdint>
#include <string_view>

namespace Tarnwick::AppConfig {

// Decimal text to a 32-bit integer the way std::stoi reads it: leading white space skipped, an
// optional sign, then digits; whatever follows the digits is ignored. Text without digits throws
// std::invalid_argument("invalid stoi argument"); a number outside the 32-bit range throws
// std::out_of_range("stoi argument out of range"). The texts are fixed here because they end up
// in the error log, and standard libraries word them differently.
std::int32_t StoiLike(std::string_view text);

} // namespace Tarnwick::AppConfig
