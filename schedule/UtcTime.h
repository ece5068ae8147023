#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace Tarnwick::Schedule {

// "2026-12-18T01:30:00Z": a moment written so that any machine in any zone reads it back alike.
std::string UtcText(std::time_t when);
// The text UtcText writes (its first 20 characters), or none.
std::optional<std::time_t> ParseUtcText(std::string_view text);

} // namespace Tarnwick::Schedule
