#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace Tarnwick {

namespace AppConfig {
class AppConfig;
}
namespace Engine {
class Window;
}
class SciterFrame;

// Process-wide state. Written on the UI thread only; ActiveWorkerCount is the one value that
// worker threads change, and only atomically.

// The thread that runs AppMain and the main loop; guarded operations report only on it.
extern std::thread::id MainThreadId;
// The settings read at start-up; empty when they could not be read.
extern std::unique_ptr<AppConfig::AppConfig> CurrentAppConfig;
// The main window object while the main loop runs; null before and after.
extern SciterFrame* MainFrame;
// The main window's engine handle; kept for the rest of the run once set.
extern Engine::Window* MainWindowHandle;
// Worker bodies currently running; shutdown waits for it to reach zero.
extern std::atomic<std::int32_t> ActiveWorkerCount;

} // namespace Tarnwick
