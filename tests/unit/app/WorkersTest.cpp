#include "WorkerTestFixture.h"
#include "app/WorkerBody.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

class WorkersTest : public WorkerTest {};

TEST_F(WorkersTest, SnapshotSuccessCallsBackOnceAndCountsOutAfterTheCallback) {
    RunWorker(&TakeSnapshotWorker, Snapshot(ChildToolCommand({"stderr-then-stdout", Progress + "\n",
                                                              "Snapshot taken. UUID: 42\n"})));
    const auto call = OnlyCall();
    EXPECT_EQ(call.arguments, (Values{Value::Bool(true), Value::Int(0), Value::String("")}));
    EXPECT_EQ(call.activeWorkers, 1);
    EXPECT_EQ(ActiveWorkerCount.load(), 0);
}

TEST_F(WorkersTest, SnapshotFailuresCallBackWith56AndTheTextAfterCountingOut) {
    const std::string tooMuch = std::to_string(2 * 1024 * 1024);
    const std::string badExit =
        "Child process did not exit correctly while taking a snapshot.\n\nExit code : ";
    const std::pair<std::string, std::string> cases[] = {
        {ChildToolCommand({"exit", "1"}), badExit + "1\nVBoxManage output :\n"},
        {ChildToolCommand({"stderr-then-stdout", Progress + "\n", "", "3"}),
         badExit + "3\nVBoxManage output :\n" + Progress + "\n"},
        {ChildToolCommand({"stderr-then-stdout", "0%...\r\n", "VBoxManage: error: x\r\n"}),
         "Take snapshot command did not output the expected result.\n\nVBoxManage output "
         ":\n0%...\r\nVBoxManage: error: x\r\n"},
        {ChildToolCommand({"write", tooMuch}),
         "The stdout pipe of the child process was too long to read from."},
        {Vm::CommandLine::QuoteArgument("/nonexistent-tarnwick/VBoxManage") + " snapshot",
         "Failed to create child process.\n\"CreateProcess\" did not succeed, last error code is "
         ": 2.\n\nProgram : /nonexistent-tarnwick/VBoxManage\nSystem message : No such file or "
         "directory"},
    };
    for (const auto& [commandLine, text] : cases) {
        callback = std::make_shared<RecordingCallback>();
        RunWorker(&TakeSnapshotWorker, Snapshot(commandLine));
        const auto call = OnlyCall();
        EXPECT_EQ(call.arguments, (Values{Value::Bool(false), Value::Int(56), Value::String(text)}))
            << commandLine;
        EXPECT_EQ(call.activeWorkers, 0) << commandLine;
    }
}

TEST_F(WorkersTest, MachineListFillsTheDropDownThenCallsBackWithTheSelectedIndex) {
    InstallRecordingDropDown();
    RunWorker(&UpdateVmNamesWorker,
              VmNames(ChildToolCommand({"stderr-then-stdout", "",
                                        "\"Alpha\" {1}\r\n\"<Beta>\" {2}\r\n\"Gamma\" {3}\r\n"})));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].markup, "<option value=\"1\" selected>Alpha</option><option "
                               "value=\"2\">&lt;Beta&gt;</option><option "
                               "value=\"3\">Gamma</option>");
    EXPECT_EQ(fills[0].value, 1);
    EXPECT_TRUE(fills[0].onUiThread);
    const auto call = OnlyCall();
    EXPECT_EQ(call.arguments,
              (Values{Value::Bool(true), Value::Int(0), Value::String(""), Value::Int(1)}));
    EXPECT_EQ(call.activeWorkers, 1);
    // The pause between filling and calling back.
    EXPECT_GE(call.when - fills[0].when, std::chrono::milliseconds(100));
}

TEST_F(WorkersTest, NoMachinesGiveTheSingleNoMachinesOptionAndIndex0) {
    InstallRecordingDropDown();
    RunWorker(&UpdateVmNamesWorker, VmNames(ChildToolCommand({"write", "0"})));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].markup, "<option value=\"0\" selected>No machines found</option>");
    EXPECT_EQ(fills[0].value, 0);
    EXPECT_EQ(OnlyCall().arguments,
              (Values{Value::Bool(true), Value::Int(0), Value::String(""), Value::Int(0)}));
}

TEST_F(WorkersTest, ADropDownThatCannotBeFilledLeaves57AndStillPassesTheIndex) {
    const std::string twoMachines = "\"A\" {1}\n\"B\" {2}\n";
    InstallRecordingDropDown(false);
    RunWorker(&UpdateVmNamesWorker,
              VmNames(ChildToolCommand({"stderr-then-stdout", "", twoMachines})));
    EXPECT_EQ(OnlyCall().arguments,
              (Values{Value::Int(0), Value::Int(57),
                      Value::String("Combo box could not be updated correctly."), Value::Int(1)}));
}

TEST_F(WorkersTest, MachineListFailuresCallBackWithThreeArgumentsAndLeaveTheDropDown) {
    const std::string list = ChildToolCommand({"stderr-then-stdout", "", "\"A\" {1}\n"});
    const std::tuple<std::string, bool, std::string> cases[] = {
        {ChildToolCommand({"stderr-then-stdout", "VBoxManage: error: x\n", "", "1"}), true,
         "Child process did not exit correctly while getting virtual machine names.\n\nExit code "
         ": 1\nVBoxManage output :\nVBoxManage: error: x\n"},
        {list, false, "Could not retrieve Sciter frame handle."},
    };
    for (const auto& [commandLine, windowExists, text] : cases) {
        callback = std::make_shared<RecordingCallback>();
        // No drop-down installed: no main window.
        if (windowExists)
            InstallRecordingDropDown();
        else
            SetMachineDropDown(nullptr);
        RunWorker(&UpdateVmNamesWorker, VmNames(commandLine));
        const auto call = OnlyCall();
        EXPECT_EQ(call.arguments,
                  (Values{Value::Bool(false), Value::Int(56), Value::String(text)}));
        EXPECT_EQ(call.activeWorkers, 0);
    }
    EXPECT_TRUE(fills.empty());
}

TEST_F(WorkersTest, ParallelWorkersEachCallBackOnce) {
    InstallRecordingDropDown();
    std::vector<UpdateVmNamesParams> lists;
    std::vector<TakeSnapshotParams> snapshots;
    for (int i = 0; i < 2; ++i) {
        lists.push_back(VmNames(ChildToolCommand({"stderr-then-stdout", "", "\"A\" {1}\n"})));
        snapshots.push_back(Snapshot(ChildToolCommand({"stderr-then-stdout", Progress, ""})));
    }
    RunWorkers(&UpdateVmNamesWorker, std::move(lists), callback);
    const auto listCalls = callback->Calls();
    ASSERT_EQ(listCalls.size(), 2u);
    EXPECT_EQ(fills.size(), 2u);

    const auto snapshotCallback = std::make_shared<RecordingCallback>();
    for (TakeSnapshotParams& params : snapshots)
        params.Callback = Value::Function(snapshotCallback);
    RunWorkers(&TakeSnapshotWorker, std::move(snapshots), snapshotCallback);
    const auto snapshotCalls = snapshotCallback->Calls();
    ASSERT_EQ(snapshotCalls.size(), 2u);
    for (const auto& call : snapshotCalls)
        EXPECT_EQ(call.arguments, (Values{Value::Bool(true), Value::Int(0), Value::String("")}));
    EXPECT_EQ(ActiveWorkerCount.load(), 0);
}

TEST_F(WorkersTest, FailureTextsByWhatWasThrown) {
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[] { throw std::runtime_error("described"); }, "described"},
        {[] { throw std::runtime_error(""); }, "Unknown exception"},
        {[] { throw std::string("raised text"); }, "raised text"},
        {[] { throw 7; }, ""},
    };
    for (const auto& [steps, text] : cases) {
        callback = std::make_shared<RecordingCallback>();
        std::thread worker([&, steps = steps] {
            NativeCallRecord record = Record(callback);
            RunWorkerBody(record, steps, [] { return Values{Value::String("success")}; });
        });
        ASSERT_TRUE(ui.RunUntil([&] { return callback->Count() == 1; }));
        worker.join();
        EXPECT_EQ(OnlyCall().arguments,
                  (Values{Value::Bool(false), Value::Int(56), Value::String(text)}));
        EXPECT_EQ(OnlyCall().activeWorkers, 0);
    }
}

} // namespace
