#pragma once

// A fixture for running the worker bodies as the program does: each on a thread of its own,
// with the test thread serving the UI thread's requests.

#include "ChildProcessTestSupport.h"
#include "UiThreadQueue.h"
#include "app/AppState.h"
#include "vm/MachineDropDown.h"
#include "vm/VmControl.h"
#include "vm/VmWorkers.h"

#include <gtest/gtest.h>

namespace Tarnwick::Testing {

using Engine::Value;
using Values = std::vector<Value>;

inline const std::string Progress(VmControl::SnapshotProgressText);
inline unsigned char fakeWindow[64];

// A call of the drop-down filler.
struct Fill {
    std::string markup;
    std::int32_t value;
    bool onUiThread;
    std::chrono::steady_clock::time_point when;
};

class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ActiveWorkerCount = 0;
        MainWindowHandle = reinterpret_cast<Engine::Window*>(fakeWindow);
    }
    void TearDown() override {
        VmControl::SetMachineDropDownFiller(nullptr);
        MainWindowHandle = nullptr;
    }

    NativeCallRecord Record(const std::shared_ptr<RecordingCallback>& function) const {
        NativeCallRecord record;
        record.Param2 = Value::Int(3);
        record.Callback = Value::Function(function);
        return record;
    }
    TakeSnapshotParams Snapshot(const std::string& commandLine) const {
        TakeSnapshotParams params(Record(callback));
        params.TimeoutSeconds = 30;
        params.CommandLine = commandLine;
        return params;
    }
    UpdateVmNamesParams VmNames(const std::string& commandLine) const {
        UpdateVmNamesParams params(Record(callback));
        params.CommandLine = commandLine;
        return params;
    }

    void InstallRecordingFiller(bool dropDownPresent = true) {
        VmControl::SetMachineDropDownFiller(
            [this, dropDownPresent](const std::string& markup, std::int32_t value) {
                fills.push_back({markup, value, std::this_thread::get_id() == MainThreadId,
                                 std::chrono::steady_clock::now()});
                return dropDownPresent;
            });
    }

    // Starts the workers, each on a thread of its own, serves the UI thread until every one has
    // called back and counted itself out, and joins them.
    template <class Params>
    void RunWorkers(void (*worker)(Params), std::vector<Params> all,
                    const std::shared_ptr<RecordingCallback>& calledBack) {
        std::vector<std::thread> threads;
        for (Params& params : all)
            threads.emplace_back(worker, std::move(params));
        const bool finished = ui.RunUntil(
            [&] { return calledBack->Count() >= all.size() && ActiveWorkerCount.load() == 0; });
        for (std::thread& thread : threads) {
            if (finished)
                thread.join();
            else
                thread.detach();
        }
        ASSERT_TRUE(finished) << calledBack->Count() << " callbacks, " << ActiveWorkerCount.load()
                              << " workers active";
    }
    template <class Params> void RunWorker(void (*worker)(Params), Params params) {
        std::vector<Params> one;
        one.push_back(std::move(params));
        RunWorkers(worker, std::move(one), callback);
    }

    // The one call made, checked for being on the UI thread.
    RecordingCallback::Call OnlyCall() const {
        const auto calls = callback->Calls();
        EXPECT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls.at(0).onUiThread);
        return calls.at(0);
    }

    UiThreadQueue ui;
    std::shared_ptr<RecordingCallback> callback = std::make_shared<RecordingCallback>();
    std::vector<Fill> fills;
};

} // namespace Tarnwick::Testing
