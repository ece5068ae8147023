#include "engine/Engine.h"
#include "engine/GuiThreadExecutor.h"

#include <atomic>
#include <future>
#include <glib.h>
#include <memory>

namespace Tarnwick::GuiThreadExecutor {
namespace {

std::atomic<std::uint64_t> lastInstallation{0};
std::atomic<std::uint64_t> currentInstallation{0};

struct Request {
    explicit Request(std::function<void()> functor) : task(std::move(functor)) {}
    std::packaged_task<void()> task;
};

gboolean RunRequest(gpointer data) {
    // After the main loop has ended requests are not run; their workers stay blocked.
    if (!Engine::HasStopped())
        (*static_cast<std::shared_ptr<Request>*>(data))->task();
    return G_SOURCE_REMOVE;
}

void RunOnMainContext(std::function<void()> functor) {
    // The worker keeps the request too: a request that is never run never breaks its promise,
    // so the worker waits for good instead of going on.
    auto request = std::make_shared<Request>(std::move(functor));
    std::future<void> done = request->task.get_future();
    if (!Engine::HasStopped()) {
        // An idle source, not g_main_context_invoke: that would run the functor on this worker
        // whenever the UI thread is not holding the context (before the loop, in the drain).
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(
            source, RunRequest, new std::shared_ptr<Request>(request),
            [](gpointer data) { delete static_cast<std::shared_ptr<Request>*>(data); });
        g_source_attach(source, g_main_context_default());
        g_source_unref(source);
    }
    done.get(); // rethrows what the functor threw
}

} // namespace

Installation Install() {
    const std::uint64_t id = ++lastInstallation;
    currentInstallation = id;
    SetMechanism(RunOnMainContext);
    return Installation{id};
}

void Uninstall(Installation installation) {
    std::uint64_t expected = installation.id;
    if (installation.id != 0 && currentInstallation.compare_exchange_strong(expected, 0))
        SetMechanism(nullptr);
}

} // namespace Tarnwick::GuiThreadExecutor
