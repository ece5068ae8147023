#include "engine/Engine.h"
#include "engine/GuiThreadExecutor.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

namespace Tarnwick::Testing {
namespace {

using namespace std::chrono_literals;

// Runs the thread's messages until `done` holds or the time is up.
template <class Done> bool PumpUntil(Done&& done, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

// A worker that has one request run on the UI thread and notes where it ran.
struct Worker {
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    std::thread::id ranOn;
    std::thread thread;

    void Start() {
        thread = std::thread([this] {
            GuiThreadExecutor::Execute([this] {
                ranOn = std::this_thread::get_id();
                ran = true;
            });
            returned = true;
        });
    }
};

class ExecutorTest : public ::testing::Test {
protected:
    void SetUp() override { installation = GuiThreadExecutor::Install(); }
    void TearDown() override { GuiThreadExecutor::Uninstall(installation); }
    GuiThreadExecutor::Installation installation;
};

TEST_F(ExecutorTest, AWorkersRequestRunsOnTheUiThread) {
    Worker worker;
    worker.Start();
    EXPECT_TRUE(PumpUntil([&] { return worker.returned.load(); }));
    worker.thread.join();
    EXPECT_EQ(worker.ranOn, std::this_thread::get_id());
}

TEST_F(ExecutorTest, AnExceptionOfTheRequestReachesTheWorker) {
    std::atomic<bool> caught{false};
    std::thread worker([&] {
        try {
            GuiThreadExecutor::Execute([] { throw std::runtime_error("on the UI thread"); });
        } catch (const std::runtime_error& e) {
            caught = std::string(e.what()) == "on the UI thread";
        }
    });
    PumpUntil([&] { return caught.load(); });
    worker.join();
    EXPECT_TRUE(caught);
}

// The worker whose request the modal dialogue box below waits for.
Worker* awaited = nullptr;

// A modal dialogue box of the system's own: its loop, not ours, dispatches meanwhile. It ends
// once the worker's request has returned.
INT_PTR CALLBACK EndOnceTheWorkerReturned(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        ::SetTimer(dialog, 1, 20, nullptr);
        return TRUE;
    }
    if (message == WM_TIMER && awaited->returned)
        ::EndDialog(dialog, 1);
    return message == WM_TIMER;
}

TEST_F(ExecutorTest, RequestsRunInsideAModalLoop) {
    // An empty dialogue template (no controls, menu, class or title), aligned as DLGTEMPLATE
    // must be.
    struct alignas(4) Template {
        DLGTEMPLATE header;
        WORD menu, windowClass, title;
    } dialogue{};
    dialogue.header.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    dialogue.header.cx = 100;
    dialogue.header.cy = 50;

    Worker worker;
    awaited = &worker;
    worker.Start();
    const INT_PTR result = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), &dialogue.header,
                                                     nullptr, EndOnceTheWorkerReturned, 0);
    if (result == -1) {
        PumpUntil([&] { return worker.returned.load(); });
        worker.thread.join();
        GTEST_SKIP() << "no modal dialogue box can be shown here (error " << ::GetLastError()
                     << ")";
    }
    worker.thread.join();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(worker.ran);
    EXPECT_EQ(worker.ranOn, std::this_thread::get_id());
}

TEST_F(ExecutorTest, NoRequestRunsAfterTheMainLoopHasEnded) {
    // A request still waiting when the loop ends is given up, and a late one is not run: either
    // worker goes on, so that the process can end (the app waits for its workers at the end).
    Worker waiting;
    waiting.Start();
    std::this_thread::sleep_for(100ms);
    Engine::Quit();
    Worker late;
    late.Start();
    PumpUntil([] { return false; }, 300ms);
    waiting.thread.join();
    late.thread.join();
    EXPECT_FALSE(waiting.ran);
    EXPECT_FALSE(late.ran);
    EXPECT_TRUE(waiting.returned);
    EXPECT_TRUE(late.returned);
}

} // namespace
} // namespace Tarnwick::Testing
