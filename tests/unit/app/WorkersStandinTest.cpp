// The workers and the runner against the VBoxManage stand-in, as the program runs them.

#include "WorkerTestFixture.h"
#include "app/ErrorAlert.h"
#include "app/MachineListAtStart.h"
#include "app/MachineOptions.h"
#include "common/ErrorLog.h"
#include "common/Standin.h"
#include "common/TempFolder.h"

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

class WorkersStandinTest : public WorkerTest {
protected:
    TakeSnapshotParams Take(const std::string& vm, std::int32_t number,
                            const std::string& prefix = "Snapshot_") const {
        TakeSnapshotParams params =
            Snapshot(Vm::SnapshotCommandLine(folder.Path(), vm, prefix, number));
        params.SnapshotName = Vm::SnapshotName(prefix, number);
        params.ListCommandLine = Vm::SnapshotListCommandLine(folder.Path(), vm);
        return params;
    }
    // Runs one snapshot worker; returns its callback's arguments.
    Values TakeOnce(TakeSnapshotParams params) {
        callback = std::make_shared<RecordingCallback>();
        params.Callback = Value::Function(callback);
        RunWorker(&TakeSnapshotWorker, std::move(params));
        return OnlyCall().arguments;
    }
    // The stand-in's log without the commands that set it up.
    std::vector<Standin::Invocation> TarnwickInvocations() const {
        std::vector<Standin::Invocation> invocations;
        for (const Standin::Invocation& invocation : standin.Log()) {
            if (invocation.argv.empty() || invocation.argv[0] != "createvm")
                invocations.push_back(invocation);
        }
        return invocations;
    }
    static Values Failure(const std::string& text) {
        return {Value::Bool(false), Value::Int(56), Value::String(text)};
    }

    TempFolder folder;
    Standin standin{folder.Path()};
    // A take's success names the snapshot it made.
    static Values Success(const std::string& uuid) {
        return {Value::Bool(true), Value::Int(0), Value::String(""), Value::String(uuid)};
    }
    std::string NewestUuid(const std::string& vm) const {
        const auto snapshots = standin.Snapshots(vm);
        return snapshots.empty() ? "(none)" : snapshots.back().uuid;
    }
};

TEST_F(WorkersStandinTest, ASnapshotIsTakenWithExactlyTheArgumentsBuilt) {
    standin.CreateVm("Build Box");
    const Values arguments = TakeOnce(Take("Build Box", 3));
    EXPECT_EQ(arguments, Success(NewestUuid("Build Box")));
    const auto snapshots = standin.Snapshots("Build Box");
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].name, "Snapshot_3");
    const auto log = TarnwickInvocations();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].argv,
              (std::vector<std::string>{"snapshot", "Build Box", "take", "Snapshot_3", "--pause"}));
    EXPECT_EQ(ActiveWorkerCount.load(), 0);
}

TEST_F(WorkersStandinTest, SnapshotOutcomesAreJudgedByExitCodeAndProgressText) {
    standin.CreateVm("vm");
    const std::string noProgress =
        "Take snapshot command did not output the expected result.\n\nVBoxManage output :\n";
    const std::string badExit =
        "Child process did not exit correctly while taking a snapshot.\n\nExit code : ";
    struct Case {
        std::string key, value;
        std::function<bool(const Values&)> expected;
    };
    const Case cases[] = {
        // More text after the progress, 200 KB of it too, still succeeds.
        {"take.extra_output", "WARNING: something\r\n",
         [&](auto& v) { return v == Success(NewestUuid("vm")); }},
        {"take.huge_output_bytes", "204800",
         [&](auto& v) { return v == Success(NewestUuid("vm")); }},
        {"take.non_utf8", "1", [&](auto& v) { return v == Success(NewestUuid("vm")); }},
        // The exit code and all that VBoxManage printed follow the first line.
        {"take.exit_code", "1",
         [&](auto& v) {
             return v.at(0) == Value::Bool(false) && v.at(1) == Value::Int(56) &&
                    v.at(2).ToString().starts_with(badExit + "1\nVBoxManage output :\n" + Progress +
                                                   "\nSnapshot taken. UUID: ");
         }},
        // The whole output follows the text: here only the result line.
        {"take.no_progress", "1",
         [&](auto& v) { return v.at(2).ToString().starts_with(noProgress + "Snapshot taken."); }},
        // 2 MB is refused, and well before the time-out.
        {"take.huge_output_bytes", "2097152",
         [&](auto& v) {
             return v == Failure("The stdout pipe of the child process was too long to read from.");
         }},
    };
    for (const Case& c : cases) {
        standin.Reset();
        standin.CreateVm("vm");
        standin.Set(c.key, c.value);
        const Values arguments = TakeOnce(Take("vm", 1));
        EXPECT_TRUE(c.expected(arguments))
            << c.key << "=" << c.value << ": " << arguments.at(0).ToString() << ", "
            << arguments.at(2).ToString().substr(0, 300);
    }
}

// VirtualBox's own reason reaches the user after the first line: the unknown machine, the
// depth limit.
// A function as the first parameter is shown the take's percentages on the UI thread, in order,
// while the take runs, and all of them before the take's callback.
TEST_F(WorkersStandinTest, ASlowTakeShowsItsPercentagesBeforeItsCallback) {
    standin.CreateVm("vm");
    standin.Set("take.duration_ms", "1500");
    const auto shown = std::make_shared<RecordingCallback>();
    TakeSnapshotParams params = Take("vm", 1);
    params.Param1 = Value::Function(shown);
    const Values arguments = TakeOnce(std::move(params));
    EXPECT_EQ(arguments, Success(NewestUuid("vm")));
    const auto calls = shown->Calls();
    ASSERT_GE(calls.size(), 3u) << "a prompt UI sees the steps of a slow take";
    int last = -1;
    for (const auto& call : calls) {
        EXPECT_TRUE(call.onUiThread);
        ASSERT_EQ(call.arguments.size(), 1u);
        EXPECT_GT(call.arguments[0].ToInt(), last);
        EXPECT_LE(call.arguments[0].ToInt(), 100);
        last = call.arguments[0].ToInt();
        EXPECT_LE(call.when, callback->Calls().at(0).when);
    }
    EXPECT_LT(calls.front().arguments[0].ToInt(), 50);
}

TEST_F(WorkersStandinTest, ASnapshotVirtualBoxRefusesFailsWithItsReason) {
    const std::string badExit =
        "Child process did not exit correctly while taking a snapshot.\n\nExit code : 1\n"
        "VBoxManage output :\n";
    EXPECT_EQ(TakeOnce(Take("no such machine", 1)),
              Failure(badExit + Standin::UnknownMachineError("no such machine")));

    standin.CreateVm("Full");
    standin.Fill("Full", 250, "old");
    const std::string depthLimit =
        badExit +
        "0%...VBOX_E_INVALID_OBJECT_STATE\nVBoxManage: error: Failed to take snapshot\n"
        "VBoxManage: error: Cannot take another snapshot for machine 'Full', because it exceeds "
        "the maximum snapshot depth limit. Please delete some earlier snapshot which you no "
        "longer need\nVBoxManage: error: Details: code VBOX_E_INVALID_OBJECT_STATE (0x80bb0007), "
        "component SessionMachine, interface IMachine\nVBoxManage: error: Context: "
        "\"RTEXITCODE handleSnapshot(HandlerArg *)\" at line 684 of file "
        "VBoxManageSnapshot.cpp\n";
    const Values arguments = TakeOnce(Take("Full", 251));
    EXPECT_EQ(arguments, Failure(depthLimit));
    EXPECT_EQ(standin.Snapshots("Full").size(), 250u);

    // The script hands the callback's ID and text to tisErrorAlert: the error dialogue gets the
    // whole text, and so does Error.log.
    RemoveErrorLog();
    const CaptureReports reports;
    ErrorAlert(arguments.at(1), arguments.at(2));
    ExpectReports(reports.Reports(), {{56, depthLimit}});
    ExpectReports(LoggedErrors(), {{56, depthLimit}});
}

TEST_F(WorkersStandinTest, AMissingVBoxManageIsNamedWithTheSystemsReason) {
    TempFolder empty;
    const std::string text = "Failed to create child process.\n\"CreateProcess\" did not "
                             "succeed, last error code is : 2.\n\nProgram : " +
                             empty.Path() +
                             "/VBoxManage\nSystem message : No such file or directory";
    EXPECT_EQ(TakeOnce(Snapshot(Vm::SnapshotCommandLine(empty.Path(), "vm", "s", 1))),
              Failure(text));

    InstallRecordingDropDown();
    callback = std::make_shared<RecordingCallback>();
    RunWorker(&UpdateVmNamesWorker, VmNames(Vm::ListVmsCommandLine(empty.Path())));
    EXPECT_EQ(OnlyCall().arguments, Failure(text));
    EXPECT_TRUE(fills.empty());
}

TEST_F(WorkersStandinTest, AMachineListThatExitsNonZeroShowsTheCodeAndTheOutput) {
    const std::string uuid = standin.CreateVm("Alpha");
    standin.Set("list.exit_code", "1");
    InstallRecordingDropDown();
    RunWorker(&UpdateVmNamesWorker, VmNames(Vm::ListVmsCommandLine(folder.Path())));
    EXPECT_EQ(OnlyCall().arguments,
              Failure("Child process did not exit correctly while getting virtual machine "
                      "names.\n\nExit code : 1\nVBoxManage output :\n\"Alpha\" {" +
                      uuid + "}\n"));
    EXPECT_TRUE(fills.empty());
}

// The list asked at start (before the window has a document) answers the start's own request:
// VBoxManage runs once for both. It answers nothing else: a request that asks differently, and
// every later request, runs its own.
TEST_F(WorkersStandinTest, TheMachineListAskedAtStartAnswersOnlyTheFirstRequestThatAsksTheSame) {
    standin.CreateVm("Alpha");
    InstallRecordingDropDown();
    const auto listRuns = [this] {
        std::size_t runs = 0;
        for (const Standin::Invocation& invocation : TarnwickInvocations())
            runs += invocation.argv == std::vector<std::string>{"list", "vms"};
        return runs;
    };
    const Values listed{Value::Bool(true), Value::Int(0), Value::String(""), Value::Int(1)};
    const auto request = [&](std::int32_t timeoutSeconds) {
        callback = std::make_shared<RecordingCallback>();
        UpdateVmNamesParams params = VmNames(Vm::ListVmsCommandLine(folder.Path()));
        params.TimeoutSeconds = timeoutSeconds;
        RunWorker(&UpdateVmNamesWorker, std::move(params));
        return OnlyCall().arguments;
    };

    StartListingMachinesEarly(folder.Path(), 30);
    EXPECT_EQ(request(30), listed);
    EXPECT_EQ(listRuns(), 1u);
    EXPECT_EQ(request(30), listed);
    EXPECT_EQ(listRuns(), 2u) << "a later request lists again";

    StartListingMachinesEarly(folder.Path(), 30);
    EXPECT_EQ(request(45), listed);
    EXPECT_EQ(listRuns(), 4u) << "another time-out: the early list is not used";
    EXPECT_EQ(request(30), listed);
    EXPECT_EQ(listRuns(), 5u) << "the early list was dropped by the first request";
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_EQ(fills[0].markup,
              "<div role=\"option\" data-value=\"1\" aria-selected=\"true\">Alpha</div>");
    EXPECT_EQ(ActiveWorkerCount.load(), 0);
}

// An early list that failed answers with the command's own failure (VBoxManage is not asked
// twice); a folder without VBoxManage starts no early list (the document does not ask then).
TEST_F(WorkersStandinTest, AnEarlyListHandsOverItsFailureAndNeedsVBoxManageToStart) {
    const std::string uuid = standin.CreateVm("Alpha");
    standin.Set("list.exit_code", "1");
    InstallRecordingDropDown();
    StartListingMachinesEarly(folder.Path(), 0);
    RunWorker(&UpdateVmNamesWorker, VmNames(Vm::ListVmsCommandLine(folder.Path())));
    EXPECT_EQ(OnlyCall().arguments,
              Failure("Child process did not exit correctly while getting virtual machine "
                      "names.\n\nExit code : 1\nVBoxManage output :\n\"Alpha\" {" +
                      uuid + "}\n"));
    EXPECT_EQ(TarnwickInvocations().size(), 1u);
    EXPECT_TRUE(fills.empty());

    TempFolder empty;
    StartListingMachinesEarly(empty.Path(), 0);
    EXPECT_EQ(ActiveWorkerCount.load(), 0);
    standin.Set("list.exit_code", "0");
    callback = std::make_shared<RecordingCallback>();
    RunWorker(&UpdateVmNamesWorker, VmNames(Vm::ListVmsCommandLine(folder.Path())));
    EXPECT_EQ(OnlyCall().arguments,
              (Values{Value::Bool(true), Value::Int(0), Value::String(""), Value::Int(1)}));
}

// A machine VirtualBox cannot read is listed as "<inaccessible>", no name a take could use: the
// drop-down leaves it out (all of them unreadable: "No machines found"); warnings change nothing.
TEST_F(WorkersStandinTest, TheDropDownLeavesOutMachinesVirtualBoxCannotRead) {
    standin.CreateVm("Broken");
    standin.CreateVm("Alpha");
    standin.Set("machine.inaccessible", "Broken");
    standin.Set("output.warnings", "both");
    InstallRecordingDropDown();
    RunWorker(&UpdateVmNamesWorker, VmNames(Vm::ListVmsCommandLine(folder.Path())));
    EXPECT_EQ(OnlyCall().arguments,
              (Values{Value::Bool(true), Value::Int(0), Value::String(""), Value::Int(1)}));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].markup,
              R"(<div role="option" data-value="1" aria-selected="true">Alpha</div>)");

    standin.Set("machine.inaccessible", "Alpha");
    callback = std::make_shared<RecordingCallback>();
    RunWorker(&UpdateVmNamesWorker, VmNames(Vm::ListVmsCommandLine(folder.Path())));
    EXPECT_EQ(OnlyCall().arguments,
              (Values{Value::Bool(true), Value::Int(0), Value::String(""), Value::Int(0)}));
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[1].markup, BuildVmOptionsMarkup({}));
}

// Names reach VBoxManage as one argument each, byte for byte, and come back from list vms.
TEST_F(WorkersStandinTest, AwkwardNamesArriveAsOneArgumentEachAndListBackUnchanged) {
    const std::vector<std::string> names = {
        "Build Box",
        "say \"hi\"",
        "back\\slash\\",
        "\\\\server\\\"share\\",
        "<b>&amp;</b> & $(id) `id` ; | >",
        "Gr\u00FC\u00DFe \u65E5\u672C",
    };
    for (const std::string& name : names)
        standin.CreateVm(name);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Values arguments =
            TakeOnce(Take(names[i], static_cast<std::int32_t>(i), names[i] + " #"));
        EXPECT_EQ(arguments, Success(NewestUuid(names[i]))) << names[i];
    }
    const auto log = TarnwickInvocations();
    ASSERT_EQ(log.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(log[i].argv,
                  (std::vector<std::string>{"snapshot", names[i], "take",
                                            names[i] + " #" + std::to_string(i), "--pause"}));
        ASSERT_EQ(standin.Snapshots(names[i]).size(), 1u);
        EXPECT_EQ(standin.Snapshots(names[i])[0].name, names[i] + " #" + std::to_string(i));
    }

    InstallRecordingDropDown();
    callback = std::make_shared<RecordingCallback>();
    RunWorker(&UpdateVmNamesWorker, VmNames(Vm::ListVmsCommandLine(folder.Path() + "/")));
    EXPECT_EQ(OnlyCall().arguments,
              (Values{Value::Bool(true), Value::Int(0), Value::String(""), Value::Int(1)}));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].markup, BuildVmOptionsMarkup(names));
    EXPECT_EQ(TarnwickInvocations().back().argv, (std::vector<std::string>{"list", "vms"}));
}

// What a series that keeps its newest snapshots runs: the depth check, takes that name their
// snapshot, and deletes of exactly that snapshot.
TEST_F(WorkersStandinTest, DepthCheckTakeAndDeleteWorkOnTheSameSnapshots) {
    standin.CreateVm("vm");
    standin.Fill("vm", 2, "before");
    const auto run = [&](auto worker, auto params) {
        callback = std::make_shared<RecordingCallback>();
        params.Callback = Value::Function(callback);
        RunWorker(worker, std::move(params));
        return OnlyCall().arguments;
    };
    const auto depth = [&](std::int32_t numSnaps, std::int32_t keepNewest) {
        return run(&ReadSnapshotDepthWorker,
                   Depth(Vm::SnapshotListCommandLine(folder.Path(), "vm"), numSnaps, keepNewest,
                         Vm::ShowVmInfoCommandLine(folder.Path(), "vm")));
    };
    const auto answer = [](int current, int left, int needed, bool wouldPass) {
        return Values{Value::Bool(true),      Value::Int(0),    Value::String(""),
                      Value::Int(current),    Value::Int(left), Value::Int(needed),
                      Value::Bool(wouldPass), Value::Int(1)};
    };
    EXPECT_EQ(depth(248, 0), answer(2, 248, 248, false));
    EXPECT_EQ(depth(249, 0), answer(2, 248, 249, true));
    EXPECT_EQ(depth(500, 3), answer(2, 248, 4, false));
    // With Continue Numbering the series goes on after the machine's highest "<prefix><n>".
    ReadSnapshotDepthParams continued = Depth(Vm::SnapshotListCommandLine(folder.Path(), "vm"), 3,
                                              0, Vm::ShowVmInfoCommandLine(folder.Path(), "vm"));
    continued.SnapsPrefix = "before";
    continued.ContinueNumbering = true;
    EXPECT_EQ(run(&ReadSnapshotDepthWorker, std::move(continued)).at(7), Value::Int(3));

    TakeSnapshotParams take = Take("vm", 1, "series");
    take.NeedsUuid = true;
    const Values taken = run(&TakeSnapshotWorker, std::move(take));
    ASSERT_EQ(taken, Success(NewestUuid("vm")));
    const std::string uuid = taken.at(3).ToString();
    EXPECT_EQ(depth(1, 0), answer(3, 247, 1, false));

    const auto deleteTaken = [&] {
        return run(&DeleteSnapshotWorker,
                   Delete(Vm::SnapshotDeleteCommandLine(folder.Path(), "vm", uuid), uuid));
    };
    // A delete that fails part-way leaves the snapshot; VirtualBox's reason follows the text.
    standin.Set("delete.fail", "1");
    const Values failed = deleteTaken();
    EXPECT_EQ(failed.at(1), Value::Int(56));
    EXPECT_TRUE(failed.at(2).ToString().starts_with(
        "Child process did not exit correctly while deleting a snapshot.\n\nExit code : 1\n"
        "VBoxManage output :\nDeleting snapshot 'series1' (" +
        uuid + ")\n0%...VBOX_E_INVALID_OBJECT_STATE\n"))
        << failed.at(2).ToString();
    EXPECT_EQ(NewestUuid("vm"), uuid);

    standin.Set("delete.fail", "");
    EXPECT_EQ(deleteTaken(), (Values{Value::Bool(true), Value::Int(0), Value::String("")}));
    std::vector<std::string> left;
    for (const auto& snapshot : standin.Snapshots("vm"))
        left.push_back(snapshot.name);
    EXPECT_EQ(left, (std::vector<std::string>{"before1", "before2"}));
    EXPECT_EQ(depth(1, 0), answer(2, 248, 1, false));

    std::vector<std::vector<std::string>> deletes;
    for (const auto& invocation : TarnwickInvocations()) {
        if (invocation.argv.size() > 2 && invocation.argv[2] == "delete")
            deletes.push_back(invocation.argv);
    }
    const std::vector<std::string> byUuid = {"snapshot", "vm", "delete", uuid};
    EXPECT_EQ(deletes, (std::vector<std::vector<std::string>>{byUuid, byUuid}));
}

// In another language the take's sentence is not read: the machine's snapshot list after the
// take names the new snapshot, and only when the series needs it.
TEST_F(WorkersStandinTest, ATranslatedTakeIsNamedByTheSnapshotListAfterIt) {
    standin.CreateVm("vm");
    standin.Set("output.language", "ru");
    standin.Set("output.warnings", "both");
    TakeSnapshotParams named = Take("vm", 1, "series");
    named.NeedsUuid = true;
    const Values first = TakeOnce(std::move(named));
    EXPECT_EQ(first, Success(NewestUuid("vm")));
    EXPECT_EQ(TakeOnce(Take("vm", 2, "series")), Success(""));
    std::vector<std::vector<std::string>> argvs;
    for (const auto& invocation : TarnwickInvocations())
        argvs.push_back(invocation.argv);
    EXPECT_EQ(argvs, (std::vector<std::vector<std::string>>{
                         {"snapshot", "vm", "take", "series1", "--pause"},
                         {"snapshot", "vm", "list", "--machinereadable"},
                         {"snapshot", "vm", "take", "series2", "--pause"}}));
}

TEST_F(WorkersStandinTest, DepthCheckOfAnUnknownMachineFailsWithVirtualBoxsReason) {
    RunWorker(&ReadSnapshotDepthWorker,
              Depth(Vm::SnapshotListCommandLine(folder.Path(), "ghost"), 1, 0,
                    Vm::ShowVmInfoCommandLine(folder.Path(), "ghost")));
    EXPECT_EQ(OnlyCall().arguments,
              Failure("Child process did not exit correctly while listing snapshots.\n\nExit code "
                      ": 1\nVBoxManage output :\n" +
                      Standin::UnknownMachineError("ghost")));
}

TEST_F(WorkersStandinTest, ParallelWorkersEachCallBackOnceAndAllCountOut) {
    standin.CreateVm("A");
    standin.CreateVm("B");
    standin.Set("list.duration_ms", "300");
    standin.Set("take.duration_ms", "300");
    InstallRecordingDropDown();
    std::vector<UpdateVmNamesParams> lists;
    for (int i = 0; i < 2; ++i)
        lists.push_back(VmNames(Vm::ListVmsCommandLine(folder.Path())));
    RunWorkers(&UpdateVmNamesWorker, std::move(lists), callback);
    const auto listCalls = callback->Calls();
    ASSERT_EQ(listCalls.size(), 2u);
    for (const auto& call : listCalls) {
        EXPECT_TRUE(call.onUiThread);
        EXPECT_EQ(call.arguments,
                  (Values{Value::Bool(true), Value::Int(0), Value::String(""), Value::Int(1)}));
    }
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].markup,
              R"(<div role="option" data-value="1" aria-selected="true">A</div>)"
              R"(<div role="option" data-value="2" aria-selected="false">B</div>)");

    const auto snapshotCallback = std::make_shared<RecordingCallback>();
    std::vector<TakeSnapshotParams> takes = {Take("A", 1), Take("B", 1)};
    for (TakeSnapshotParams& params : takes)
        params.Callback = Value::Function(snapshotCallback);
    RunWorkers(&TakeSnapshotWorker, std::move(takes), snapshotCallback);
    ASSERT_EQ(snapshotCallback->Count(), 2u);
    std::vector<Values> made = {Success(NewestUuid("A")), Success(NewestUuid("B"))};
    for (const auto& call : snapshotCallback->Calls())
        EXPECT_NE(std::find(made.begin(), made.end(), call.arguments), made.end());
    EXPECT_NE(snapshotCallback->Calls().at(0).arguments, snapshotCallback->Calls().at(1).arguments);
    EXPECT_EQ(standin.Snapshots("A").size(), 1u);
    EXPECT_EQ(standin.Snapshots("B").size(), 1u);
    EXPECT_EQ(TarnwickInvocations().size(), 4u);
    EXPECT_EQ(ActiveWorkerCount.load(), 0);
}

} // namespace
