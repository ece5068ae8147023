#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace Tarnwick::AppConfig {
class AppConfig;
}

namespace Tarnwick::App {

// Process-wide state of the window application. Written on the UI thread only;
// ActiveWorkerCount is the one value that worker threads change, and only atomically.

// The settings read at start-up; empty when they could not be read.
extern std::unique_ptr<AppConfig::AppConfig> CurrentAppConfig;
// Worker bodies currently running; shutdown waits for it to reach zero.
extern std::atomic<std::int32_t> ActiveWorkerCount;

} // namespace Tarnwick::App
