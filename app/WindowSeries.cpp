#include "app/WindowSeries.h"

#include <mutex>
#include <optional>

namespace Tarnwick::App {
namespace {

std::mutex seriesMutex;
std::optional<WindowSeries> begun;
Vm::MachineList listed;
std::optional<Schedule::MachineLock> machineLock;

} // namespace

void BeginWindowSeries(const WindowSeries& series) {
    const std::scoped_lock lock(seriesMutex);
    begun = series;
}

WindowSeries CurrentWindowSeries() {
    const std::scoped_lock lock(seriesMutex);
    if (begun)
        return *begun;
    WindowSeries alone;
    alone.start = std::time(nullptr);
    return alone;
}

void RememberListedMachines(const Vm::MachineList& machines) {
    const std::scoped_lock lock(seriesMutex);
    listed = machines;
}

std::optional<std::string> ListedMachineUuid(const std::string& name) {
    const std::scoped_lock lock(seriesMutex);
    for (std::size_t at = 0; at < listed.names.size() && at < listed.uuids.size(); ++at)
        if (listed.names[at] == name && !listed.uuids[at].empty())
            return listed.uuids[at];
    return std::nullopt;
}

void HoldSeriesMachineLock(Schedule::MachineLock lock) {
    const std::scoped_lock guard(seriesMutex);
    machineLock = std::move(lock);
}

void ReleaseSeriesMachineLock() {
    std::optional<Schedule::MachineLock> ending;
    {
        const std::scoped_lock guard(seriesMutex);
        ending.swap(machineLock);
    }
}

} // namespace Tarnwick::App
