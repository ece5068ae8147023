#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <windows.h>

namespace Tarnwick::WebView2Standin {

// WebView2's delivery of events and completions to the app ("Threading model for WebView2
// apps", Reentrancy): one at a time, from the UI thread's message loop, never while another of
// them is still on the stack. Everything the stand-in hands to app code goes through here.
//
// A handler that waits for something WebView2 would have to deliver hangs for good with the real
// runtime. Here a watchdog ends the process (ContractBreachExitCode) when a callback has held the
// queue for longer than `holdLimit`, naming the callback and what waits behind it; a message loop
// run inside a callback is noted when it happens.
class Delivery {
public:
    explicit Delivery(std::chrono::milliseconds holdLimit = std::chrono::seconds(5));
    ~Delivery();
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    // Queues `callback` (named `what` in reports) for delivery from the message loop.
    void Post(std::string what, std::function<void()> callback);
    // Runs `body` as a delivered callback would run (counted on the stack), for the calls that
    // WebView2 itself makes from its loop.
    void RunAsCallback(const std::string& what, const std::function<void()>& body);
    bool IsOnOwnerThread() const { return ::GetCurrentThreadId() == ownerThread; }
    // How many stand-in callbacks are on the UI thread's stack now.
    int Depth() const { return depth; }

private:
    static LRESULT CALLBACK WindowProcedure(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK MessageHook(int code, WPARAM, LPARAM);
    void DeliverOne();
    void Kick();
    void Watch();

    struct Item {
        std::string what;
        std::function<void()> callback;
        std::chrono::steady_clock::time_point queued;
    };

    const DWORD ownerThread;
    const std::chrono::milliseconds holdLimit;
    HWND window = nullptr;
    HHOOK hook = nullptr;
    int depth = 0;
    bool kicked = false;
    bool nestedLoopNoted = false;

    // Shared with the watchdog thread.
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Item> queue;
    std::string running; // the outermost callback on the stack, "" when none
    std::chrono::steady_clock::time_point runningSince;
    bool stopping = false;
    std::thread watchdog;
};

} // namespace Tarnwick::WebView2Standin
