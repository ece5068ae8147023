#include "app/WindowSeries.h"

#include <mutex>
#include <optional>

namespace Tarnwick::App {
namespace {

std::mutex seriesMutex;
std::optional<WindowSeries> begun;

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

} // namespace Tarnwick::App
