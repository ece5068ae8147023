#include "engine/GuiThreadExecutor.h"

#include "engine/Engine.h"
#include "engine/UiThreadHooks.h"
#include "support/ReplaceableSlot.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

namespace Tarnwick::GuiThreadExecutor {
namespace {

ReplaceableSlot<Mechanism> installed;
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

// The engine's mechanism: the request runs in the UI thread's loops (the main one, nested waits,
// modal dialogues) while the worker waits.
void RunInMainLoop(std::function<void()> functor) {
    if (Engine::HasStopped())
        return;
    auto request = std::make_shared<Request>(std::move(functor));
    std::future<void> done = request->task.get_future();
    Engine::Backend::RunOnUiThreadLater([request] {
        // After the main loop has ended requests are not run.
        if (!Engine::HasStopped() && request->Claim(Request::Running))
            request->task();
    });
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
    Engine::Backend::OpenUiThreadQueue();
    const std::uint64_t id = ++lastInstallation;
    currentInstallation = id;
    SetMechanism(RunInMainLoop);
    return Installation{id};
}

void Uninstall(Installation installation) {
    std::uint64_t expected = installation.id;
    if (installation.id != 0 && currentInstallation.compare_exchange_strong(expected, 0))
        SetMechanism(nullptr);
}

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
