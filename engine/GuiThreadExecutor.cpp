#include "engine/GuiThreadExecutor.h"

#include "support/ReplaceableSlot.h"

#include <condition_variable>
#include <mutex>

namespace Tarnwick::GuiThreadExecutor {
namespace {
ReplaceableSlot<Mechanism> installed;
} // namespace

void SetMechanism(Mechanism mechanism) {
    installed.Set(std::move(mechanism));
}

void Execute(std::function<void()> functor) {
    if (const Mechanism mechanism = installed.Get()) {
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
