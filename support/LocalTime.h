#pragma once

#include <ctime>
#include <string>

namespace Tarnwick {

// The local time as ISO 8601 with its offset from UTC: "2026-12-16T18:05:01+01:00". Uses the C
// library's shared conversion buffers: call it from one thread at a time.
std::string IsoLocalTime(std::time_t when);

} // namespace Tarnwick
