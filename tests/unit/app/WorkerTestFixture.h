#pragma once

// A fixture for running the worker bodies as the program does: each on a thread of its own,
// with the test thread serving the UI thread's requests.

#include "UiThreadQueue.h"
#include "app/AppState.h"
#include "app/MachineDropDown.h"
#include "app/Workers.h"
#include "common/ChildTool.h"
#include "vm/VmControl.h"

#include <gtest/gtest.h>

namespace Tarnwick::Engine {

// Failure messages show script values as the script would, a string quoted.
inline void PrintTo(const Value& value, std::ostream* out) {
    if (value.GetType() == Value::Type::String)
        *out << '"' << value.ToString() << '"';
    else
        *out << value.ToString();
}

} // namespace Tarnwick::Engine

namespace Tarnwick::Testing {

using Engine::Value;
using Values = std::vector<Value>;

using namespace App;

inline const std::string Progress(Vm::SnapshotProgressText);

// A call of the drop-down filler.
struct Fill {
    std::string markup;
    bool onUiThread;
    std::chrono::steady_clock::time_point when;
};

class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override { ActiveWorkerCount = 0; }
    void TearDown() override { SetMachineDropDown(nullptr); }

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
    // `infoCommandLine` stands for `showvminfo`, asked when the list gives no tree.
    ReadSnapshotDepthParams Depth(const std::string& commandLine, std::int32_t numSnaps,
                                  std::int32_t keepNewest,
                                  const std::string& infoCommandLine) const {
        ReadSnapshotDepthParams params(Record(callback));
        params.CommandLine = commandLine;
        params.InfoCommandLine = infoCommandLine;
        params.NumSnaps = numSnaps;
        params.KeepNewest = keepNewest;
        return params;
    }
    DeleteSnapshotParams Delete(const std::string& commandLine, const std::string& uuid) const {
        DeleteSnapshotParams params(Record(callback));
        params.TimeoutSeconds = 30;
        params.CommandLine = commandLine;
        params.SnapshotUuid = uuid;
        return params;
    }

    // A main window whose machine list records what it is filled with; `present` false: a
    // document without the list.
    class RecordingDropDown : public MachineDropDown {
    public:
        RecordingDropDown(std::vector<Testing::Fill>& recorded, bool isPresent)
            : fills(recorded), present(isPresent) {}
        bool Fill(const std::string& markup) override {
            fills.push_back({markup, std::this_thread::get_id() == MainThreadId,
                             std::chrono::steady_clock::now()});
            return present;
        }

    private:
        std::vector<Testing::Fill>& fills;
        bool present;
    };
    void InstallRecordingDropDown(bool present = true) {
        SetMachineDropDown(std::make_shared<RecordingDropDown>(fills, present));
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
