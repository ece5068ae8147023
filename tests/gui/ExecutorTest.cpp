#include "GuiSession.h"
#include "engine/GuiThreadExecutor.h"

#include <atomic>
#include <stdexcept>
#include <thread>

namespace Tarnwick::Testing {
namespace {

using Engine::Value;

class ExecutorTest : public GuiTest {
protected:
    void TearDown() override { GuiThreadExecutor::Uninstall(installation); }
    GuiThreadExecutor::Installation installation = GuiThreadExecutor::Install();
};

TEST_F(ExecutorTest, RequestsRunOnTheUiThreadAndTheWorkerWaitsForThem) {
    OpenMain();
    const std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<bool> workerDone{false};
    std::thread::id ranOn;
    Value readInRequest;
    bool requestFinishedBeforeReturn = false;
    std::thread worker([&] {
        bool finished = false;
        GuiThreadExecutor::Execute([&] {
            ranOn = std::this_thread::get_id();
            // A request may use the document (a nested wait inside the request).
            readInRequest = main->Root()->SelectFirst("#count")->GetValue();
            finished = true;
        });
        requestFinishedBeforeReturn = finished;
        workerDone = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return workerDone.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, uiThread);
    EXPECT_EQ(readInRequest, Value::Int(42));
    EXPECT_TRUE(requestFinishedBeforeReturn);
}

TEST_F(ExecutorTest, ARequestsExceptionReachesTheWorker) {
    OpenMain();
    std::atomic<bool> workerDone{false};
    std::string caught;
    std::thread worker([&] {
        try {
            GuiThreadExecutor::Execute([] { throw std::runtime_error("request failed"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        workerDone = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return workerDone.load(); }));
    worker.join();
    EXPECT_EQ(caught, "request failed");
}

TEST_F(ExecutorTest, RequestsRunInsideNestedWaits) {
    OpenMain();
    // The UI thread waits for a promise that only a worker's request settles.
    Eval("window.settle = null; window.pending = new Promise((r) => { window.settle = r; }); "
         "window.awaitPending = () => window.pending;");
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        GuiThreadExecutor::Execute([&] { main->Evaluate("window.settle('settled by worker');"); });
        workerDone = true;
    });
    EXPECT_EQ(main->CallFunction("awaitPending", {}), Value::String("settled by worker"));
    EXPECT_TRUE(PumpUntil([&] { return workerDone.load(); }));
    worker.join();
}

TEST_F(ExecutorTest, RequestsWaitForTheUiThreadAndNeverRunOnTheWorker) {
    OpenMain();
    const std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<bool> posted{false};
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    // Nobody iterates the main context while the request is made.
    std::thread worker([&] {
        posted = true;
        GuiThreadExecutor::Execute([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    });
    while (!posted)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(ran.load());
    EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, uiThread);
}

TEST_F(ExecutorTest, AfterTheMainLoopHasEndedNoRequestRuns) {
    OpenMain();
    std::atomic<bool> ranInLoop{false};
    std::thread inLoop([&] { GuiThreadExecutor::Execute([&] { ranInLoop = true; }); });
    g_timeout_add(
        300,
        [](gpointer data) -> gboolean {
            static_cast<Engine::Window*>(data)->Close();
            return G_SOURCE_REMOVE;
        },
        main);
    EXPECT_EQ(Engine::RunMainLoop(), 0);
    inLoop.join();
    EXPECT_TRUE(ranInLoop.load());

    // A late worker goes on without its request running, so the process can end.
    std::atomic<bool> ranAfter{false};
    std::atomic<bool> lateReturned{false};
    std::thread late([&] {
        GuiThreadExecutor::Execute([&] { ranAfter = true; });
        lateReturned = true;
    });
    PumpFor(std::chrono::milliseconds(300));
    late.join();
    EXPECT_TRUE(lateReturned.load());
    EXPECT_FALSE(ranAfter.load());
}

TEST_F(ExecutorTest, ARequestStillWaitingWhenTheMainLoopEndsIsGivenUp) {
    OpenMain();
    std::atomic<bool> posted{false};
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    // Posted while nobody iterates the main context; the loop then ends before it runs.
    std::thread worker([&] {
        posted = true;
        GuiThreadExecutor::Execute([&] { ran = true; });
        returned = true;
    });
    while (!posted)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Engine::Quit();
    EXPECT_EQ(Engine::RunMainLoop(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!returned && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(returned.load()) << "the worker still waits for a loop that has ended";
    if (!returned)
        worker.detach(); // as it would have stayed before
    else
        worker.join();
    EXPECT_FALSE(ran.load());
}

} // namespace
} // namespace Tarnwick::Testing
