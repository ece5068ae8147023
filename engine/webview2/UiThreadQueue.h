#pragma once

#include <functional>

// Functions handed to the UI thread from any thread, through a message-only window: they run in
// the main loop and in every nested or modal loop (a message box, the folder chooser, a nested
// wait), since all of them dispatch posted messages. None runs once the engine has stopped.
namespace Tarnwick::Engine::Backend {

// Creates the queue on the calling thread, the UI thread (once; later calls do nothing).
void OpenUiThreadQueue();

// Queues `function`; false when there is no queue (it is then never run).
bool PostToUiThread(std::function<void()> function);

} // namespace Tarnwick::Engine::Backend
