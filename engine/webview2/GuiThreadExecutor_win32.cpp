#include "engine/Engine.h"
#include "engine/GuiThreadExecutor.h"
#include "engine/webview2/UiThreadQueue.h"

#include <atomic>
#include <future>
#include <memory>

namespace Tarnwick::GuiThreadExecutor {
namespace {

std::atomic<std::uint64_t> lastInstallation{0};
std::atomic<std::uint64_t> currentInstallation{0};

void RunOnUiThread(std::function<void()> functor) {
    // The worker keeps the task too: a request that is never run never breaks its promise, so
    // the worker waits for good instead of going on.
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(functor));
    std::future<void> done = task->get_future();
    if (!Engine::HasStopped())
        Engine::Backend::PostToUiThread([task] { (*task)(); });
    done.get(); // rethrows what the functor threw
}

} // namespace

Installation Install() {
    Engine::Backend::OpenUiThreadQueue();
    const std::uint64_t id = ++lastInstallation;
    currentInstallation = id;
    SetMechanism(RunOnUiThread);
    return Installation{id};
}

void Uninstall(Installation installation) {
    std::uint64_t expected = installation.id;
    if (installation.id != 0 && currentInstallation.compare_exchange_strong(expected, 0))
        SetMechanism(nullptr);
}

} // namespace Tarnwick::GuiThreadExecutor
