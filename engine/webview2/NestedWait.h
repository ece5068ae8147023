#pragma once

#include <functional>

namespace Tarnwick::Engine::Backend {

// Runs the thread's message loop until `done` holds. Everything else keeps running meanwhile
// (script messages, timers, executor requests). Throws std::runtime_error as soon as the engine
// has stopped, so no wait outlives the main loop, and at once inside a WebView2 callback, where
// WebView2 delivers nothing to a nested loop.
void WaitUntil(const std::function<bool()>& done);

} // namespace Tarnwick::Engine::Backend
