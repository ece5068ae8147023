#pragma once

#include <cstdint>
#include <ctime>

namespace Tarnwick::App {

// The series the window runs, as its check before the first snapshot found it: the takes that
// follow describe themselves by it. One series runs at a time; any thread may read it.
struct WindowSeries {
    std::time_t start = 0;
    // The number in the first snapshot's name (1, or the next free one with Continue Numbering).
    std::int32_t firstNumber = 1;
    std::int32_t count = 1;
    std::int32_t intervalSeconds = 1;
};

// Records the series that has just passed its check (started now).
void BeginWindowSeries(const WindowSeries& series);

// The series last begun; a take before any check (none begun) counts as the first of a series
// of one started now.
WindowSeries CurrentWindowSeries();

} // namespace Tarnwick::App
