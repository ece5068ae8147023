#pragma once

#include <thread>

namespace Tarnwick {

// The thread that runs the program's main loop (the UI thread). Guarded operations report only
// on it; set once at start-up, before any other thread exists.
extern std::thread::id MainThreadId;

bool IsMainThread() noexcept;

} // namespace Tarnwick
