#include "engine/Engine.h"
#include "engine/GuiThreadExecutor.h"

#include <atomic>
#include <chrono>
#include <future>
#include <glib.h>
#include <memory>

namespace Tarnwick::GuiThreadExecutor {
namespace {

std::atomic<std::uint64_t> lastInstallation{0};
std::atomic<std::uint64_t> currentInstallation{0};

// One request and who got to it first: the UI thread to run it, or its worker to give it up
// once the main loop has ended.
struct Request {
    explicit Request(std::function<void()> functor) : task(std::move(functor)) {}
    enum State { Waiting, Running, GivenUp };
    std::packaged_task<void()> task;
    std::atomic<int> state{Waiting};

    bool Claim(State claimant) {
        int expected = Waiting;
        return state.compare_exchange_strong(expected, claimant);
    }
};

gboolean RunRequest(gpointer data) {
    // After the main loop has ended requests are not run.
    Request& request = **static_cast<std::shared_ptr<Request>*>(data);
    if (!Engine::HasStopped() && request.Claim(Request::Running))
        request.task();
    return G_SOURCE_REMOVE;
}

void RunOnMainContext(std::function<void()> functor) {
    if (Engine::HasStopped())
        return;
    auto request = std::make_shared<Request>(std::move(functor));
    std::future<void> done = request->task.get_future();
    // An idle source, not g_main_context_invoke: that would run the functor on this worker
    // whenever the UI thread is not holding the context (before the loop, in the drain).
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source, RunRequest, new std::shared_ptr<Request>(request),
        [](gpointer data) { delete static_cast<std::shared_ptr<Request>*>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    // Once the main loop has ended nobody will run the request: the worker gives it up and goes
    // on, so that the process can end (a request already running is waited for; its nested
    // waits end with the loop).
    using namespace std::chrono_literals;
    while (done.wait_for(50ms) != std::future_status::ready) {
        if (Engine::HasStopped() && request->Claim(Request::GivenUp))
            return;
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
