#include "engine/webview2/UiThreadQueue.h"

#include "engine/Engine.h"
#include "engine/UiThreadHooks.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <windows.h>

namespace Tarnwick::Engine::Backend {
namespace {

constexpr UINT runQueued = WM_APP + 2;

std::mutex queueMutex;
std::deque<std::function<void()>> queued;
std::atomic<HWND> queueWindow{nullptr};

LRESULT CALLBACK QueueProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != runQueued)
        return ::DefWindowProcW(window, message, wParam, lParam);
    // One message may carry several functions; each message drains what is there.
    for (;;) {
        if (HasStopped())
            return 0;
        std::function<void()> next;
        {
            const std::lock_guard lock(queueMutex);
            if (queued.empty())
                return 0;
            next = std::move(queued.front());
            queued.pop_front();
        }
        next();
    }
}

} // namespace

void OpenUiThreadQueue() {
    if (queueWindow.load())
        return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = QueueProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Tarnwick.UiThreadQueue";
    ::RegisterClassExW(&windowClass);
    queueWindow = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, windowClass.hInstance, nullptr);
}

bool PostToUiThread(std::function<void()> function) {
    const HWND window = queueWindow.load();
    if (!window)
        return false;
    {
        const std::lock_guard lock(queueMutex);
        queued.push_back(std::move(function));
    }
    ::PostMessageW(window, runQueued, 0, 0);
    return true;
}

void RunOnUiThreadLater(std::function<void()> work) {
    PostToUiThread(std::move(work));
}

} // namespace Tarnwick::Engine::Backend
