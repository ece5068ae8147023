#include "Delivery.h"

#include "Breach.h"

#include <exception>

namespace Tarnwick::WebView2Standin {
namespace {

constexpr UINT DeliverMessage = WM_APP + 0x56;
constexpr wchar_t WindowClass[] = L"TarnwickWebView2StandinDelivery";

// The one delivery of the UI thread, for the message hook (a hook procedure has no context).
Delivery* hooked = nullptr;

} // namespace

Delivery::Delivery(std::chrono::milliseconds limit)
    : ownerThread(::GetCurrentThreadId()), holdLimit(limit) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = WindowClass;
    ::RegisterClassExW(&windowClass);
    window = ::CreateWindowExW(0, WindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               windowClass.hInstance, nullptr);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Only one Delivery can be hooked at a time, since the hook procedure reaches it through this
    // global.
    hooked = this;
    hook = ::SetWindowsHookExW(WH_GETMESSAGE, MessageHook, nullptr, ownerThread);
    watchdog = std::thread([this] { Watch(); });
}

// stopping is set under the lock and the watchdog is joined before the hook and window go, so the
// watchdog has finished before any teardown.
Delivery::~Delivery() {
    {
        const std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    watchdog.join();
    if (hook)
        ::UnhookWindowsHookEx(hook);
    hooked = nullptr;
    if (window)
        ::DestroyWindow(window);
}

void Delivery::Post(std::string what, std::function<void()> callback) {
    {
        const std::lock_guard<std::mutex> guard(lock);
        queue.push_back(
            Item{std::move(what), std::move(callback), std::chrono::steady_clock::now()});
    }
    wake.notify_all();
    Kick();
}

void Delivery::Kick() {
    // One posted message per item at most in flight: the app's own messages come in between.
    if (kicked || depth > 0)
        return;
    // kicked stays false if posting fails, so the next Post or callback exit tries again.
    kicked = ::PostMessageW(window, DeliverMessage, 0, 0) != FALSE;
}

void Delivery::RunAsCallback(const std::string& what, const std::function<void()>& body) {
    // Only the outermost call records running and runningSince, so the watchdog measures from the
    // start of the outer callback, not of a nested one.
    if (depth++ == 0) {
        const std::lock_guard<std::mutex> guard(lock);
        running = what;
        runningSince = std::chrono::steady_clock::now();
    }
    // An exception is caught here so it never leaves through the COM boundary, and it becomes a
    // breach report that names the handler.
    try {
        body();
    } catch (const std::exception& error) {
        EndForBreach("an exception left the app's " + what + " handler: " + error.what() +
                     " (a C++ exception must not cross WebView2's COM boundary)");
    } catch (...) {
        EndForBreach("an exception left the app's " + what + " handler");
    }
    if (--depth == 0) {
        {
            const std::lock_guard<std::mutex> guard(lock);
            running.clear();
        }
        // This is reset so that a nested loop in the next outermost callback is noted again.
        nestedLoopNoted = false;
        bool waiting = false;
        {
            const std::lock_guard<std::mutex> guard(lock);
            waiting = !queue.empty();
        }
        if (waiting)
            Kick();
    }
}

void Delivery::DeliverOne() {
    // kicked is cleared first so a later Kick can post again. If a callback is on the stack, the
    // message does nothing, and RunAsCallback kicks when that callback unwinds.
    kicked = false;
    if (depth > 0)
        return; // delivered once the callback on the stack has returned
    Item item;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (queue.empty())
            return;
        item = std::move(queue.front());
        queue.pop_front();
    }
    // Kicks the next delivery on its way out.
    RunAsCallback(item.what, item.callback);
}

LRESULT CALLBACK Delivery::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    if (message == DeliverMessage) {
        if (auto* self = reinterpret_cast<Delivery*>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
            self->DeliverOne();
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK Delivery::MessageHook(int code, WPARAM wParam, LPARAM lParam) {
    // Only messages taken off the queue count, so PeekMessage with PM_NOREMOVE is ignored. The
    // note is made once per outermost callback.
    if (code >= 0 && wParam == PM_REMOVE && hooked && hooked->depth > 0 &&
        !hooked->nestedLoopNoted) {
        hooked->nestedLoopNoted = true;
        std::string running;
        {
            const std::lock_guard<std::mutex> guard(hooked->lock);
            running = hooked->running;
        }
        Note("a message loop runs inside the app's " + running +
             " handler; WebView2 delivers nothing until that handler has returned");
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void Delivery::Watch() {
    std::unique_lock<std::mutex> guard(lock);
    while (!stopping) {
        wake.wait_for(guard, std::chrono::milliseconds(250));
        if (stopping || running.empty() || queue.empty())
            continue;
        const auto now = std::chrono::steady_clock::now();
        const Item& oldest = queue.front();
        // The hold time starts at whichever is later, the item's queueing or the callback's start.
        // Example with a 5 s limit: a callback starting at 0 s with an item queued at 2 s breaches
        // after 7 s, and an item queued at -1 s breaches after 5 s.
        const auto held = now - std::max(oldest.queued, runningSince);
        if (held > holdLimit)
            EndForBreach(
                "the app's " + running + " handler has not returned for " +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::seconds>(now - runningSince).count()) +
                " s while " + oldest.what +
                " waits to be delivered; with WebView2 this hangs for good "
                "(no event or completion is delivered while a handler runs)");
    }
}

} // namespace Tarnwick::WebView2Standin
