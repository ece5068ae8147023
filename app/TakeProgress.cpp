#include "app/TakeProgress.h"

#include "engine/GuiThreadExecutor.h"

#include <system_error>
#include <utility>

namespace Tarnwick::App {

TakeProgress::TakeProgress(std::shared_ptr<Engine::ScriptFunction> function)
    : show(std::move(function)) {
    if (!show)
        return;
    try {
        deliverer = std::thread([this] { DeliverUntilStopped(); });
    } catch (const std::system_error&) {
        show.reset(); // the percentages are a courtesy: the take does not depend on them
    }
}

TakeProgress::~TakeProgress() {
    Stop();
}

void TakeProgress::Offer(int percent) {
    if (!show)
        return;
    {
        const std::lock_guard lock(mutex);
        newest = percent;
    }
    changed.notify_one();
}

void TakeProgress::Stop() {
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_one();
    if (deliverer.joinable())
        deliverer.join();
}

void TakeProgress::DeliverUntilStopped() {
    for (;;) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping || newest.has_value(); });
        if (stopping)
            return;
        const int percent = *std::exchange(newest, std::nullopt);
        lock.unlock();
        // The thread's boundary: a script that fails to show a percentage ends the showing,
        // never the take.
        try {
            GuiThreadExecutor::Execute([&] { show->Invoke({Engine::Value::Int(percent)}); });
        } catch (...) {
            return;
        }
    }
}

} // namespace Tarnwick::App
