#pragma once

#include <functional>

// What the backend-neutral parts of the engine need of each backend's UI thread (engine-internal).
namespace Tarnwick::Engine::Backend {

// True on the thread that called Engine::Start (the one that runs the main loop).
bool OnUiThread();
// Makes ready what RunOnUiThreadLater posts to; called on the UI thread before the first request.
void OpenUiThreadQueue();
// Runs `work` on the UI thread later, from the main loop or any nested or modal loop, never right
// here. Once the main loop has ended it may never run.
void RunOnUiThreadLater(std::function<void()> work);

} // namespace Tarnwick::Engine::Backend
