#pragma once

#include "app/AppState.h"
#include "engine/GuiThreadExecutor.h"
#include "engine/Value.h"
#include "support/MainThread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace Tarnwick::Testing {

// Serves GuiThreadExecutor::Execute while alive: workers queue their requests and wait; the
// test thread (the UI thread) runs them in RunUntil, as the main loop would.
class UiThreadQueue {
public:
    UiThreadQueue() {
        GuiThreadExecutor::SetMechanism([this](std::function<void()> functor) {
            std::packaged_task<void()> task(std::move(functor));
            std::future<void> done = task.get_future();
            {
                std::lock_guard lock(mutex);
                requests.push_back(std::move(task));
            }
            wake.notify_all();
            done.get(); // a functor's exception reaches the worker
        });
    }
    ~UiThreadQueue() { GuiThreadExecutor::SetMechanism(nullptr); }
    UiThreadQueue(const UiThreadQueue&) = delete;
    UiThreadQueue& operator=(const UiThreadQueue&) = delete;

    // Runs requests until `done()` holds; false when it does not within `limit`.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(mutex);
        while (!done()) {
            if (requests.empty()) {
                // Conditions such as the worker count change without a request: look again soon.
                if (std::chrono::steady_clock::now() >= deadline)
                    return false;
                wake.wait_for(lock, std::chrono::milliseconds(10));
                continue;
            }
            std::packaged_task<void()> task = std::move(requests.front());
            requests.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
        return true;
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<void()>> requests;
};

// A script callback that records each call: its arguments, whether it ran on the UI thread and
// how many workers counted as active meanwhile.
class RecordingCallback : public Engine::ScriptFunction {
public:
    struct Call {
        std::vector<Engine::Value> arguments;
        bool onUiThread;
        std::int32_t activeWorkers;
        std::chrono::steady_clock::time_point when;
    };

    Engine::Value Invoke(const std::vector<Engine::Value>& arguments) override {
        std::lock_guard lock(mutex);
        calls.push_back({arguments, std::this_thread::get_id() == MainThreadId,
                         App::ActiveWorkerCount.load(), std::chrono::steady_clock::now()});
        return Engine::Value::Int(1234); // ignored by the caller
    }

    std::vector<Call> Calls() const {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::size_t Count() const {
        std::lock_guard lock(mutex);
        return calls.size();
    }

private:
    mutable std::mutex mutex;
    std::vector<Call> calls;
};

} // namespace Tarnwick::Testing
