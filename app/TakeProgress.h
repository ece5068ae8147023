#pragma once

#include "engine/Value.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace Tarnwick::App {

// Hands a take's percentages to a script function on the UI thread without holding up the
// thread that reads the child: Offer only leaves the newest percentage behind, and a thread of
// its own delivers it through the UI-thread executor, skipping those a slow UI had no time for.
// Stop waits for a delivery under way; nothing is delivered after it, so the take's callback
// always comes last. Without a thread to spare, nothing is shown and the take goes on.
class TakeProgress {
public:
    explicit TakeProgress(std::shared_ptr<Engine::ScriptFunction> show);
    ~TakeProgress();
    TakeProgress(const TakeProgress&) = delete;
    TakeProgress& operator=(const TakeProgress&) = delete;

    // Any thread; never waits for the UI.
    void Offer(int percent);
    void Stop();

private:
    void DeliverUntilStopped();

    std::shared_ptr<Engine::ScriptFunction> show;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<int> newest;
    bool stopping = false;
    std::thread deliverer;
};

} // namespace Tarnwick::App
