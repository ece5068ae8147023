#include "app/GuiThreadExecutor.h"

#include <condition_variable>
#include <mutex>

namespace Tarnwick::GuiThreadExecutor {
namespace {
std::mutex mechanismMutex;
Mechanism currentMechanism;
} // namespace

void SetMechanism(Mechanism mechanism) {
    std::lock_guard lock(mechanismMutex);
    currentMechanism = std::move(mechanism);
}

void Execute(std::function<void()> functor) {
    Mechanism mechanism;
    {
        std::lock_guard lock(mechanismMutex);
        mechanism = currentMechanism;
    }
    if (mechanism) {
        mechanism(std::move(functor));
        return;
    }
    // Nobody serves the UI thread: the request is never run and the worker waits for good.
    std::mutex never;
    std::condition_variable forever;
    std::unique_lock lock(never);
    forever.wait(lock, [] { return false; });
}

} // namespace Tarnwick::GuiThreadExecutor
