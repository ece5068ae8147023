#pragma once

#include "schedule/MachineLock.h"
#include "vm/VmControl.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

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

// One run per machine: the window's series holds its machine's lock (the one tarnwick-cli and
// scheduled runs take) from its depth check to its end. The machine's UUID comes from the last
// machine list, so the check asks VirtualBox for nothing more.
void RememberListedMachines(const Vm::MachineList& machines);
std::optional<std::string> ListedMachineUuid(const std::string& name);
void HoldSeriesMachineLock(Schedule::MachineLock lock);
// The series has ended (the page says so; the process's end does it too).
void ReleaseSeriesMachineLock();

} // namespace Tarnwick::App
