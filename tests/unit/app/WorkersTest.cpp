/*
 * Drives each background worker against a child command that prints chosen stderr and stdout and
 * exits with a chosen code, then checks the single callback it makes. The callback's arguments are
 * a success flag, a code, a text and the worker's own results. In these tests failures use code
 * 56, and a drop-down that cannot be filled uses 57. The recorded active-worker count shows the
 * order of steps: successes call back while still counted (1), failures after counting out (0).
 * RunWorker runs one worker, params come from the Snapshot, Depth, Delete and VmNames helpers, and
 * OnlyCall returns the lone recorded call.
 */
#include "WorkerTestFixture.h"
#include "app/MachineOptions.h"
#include "app/WorkerBody.h"
#include "common/TempFolder.h"
#include "common/TestPlatform.h"
#include "support/ProcessAccount.h"
#include "vm/NoMachinesReason.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

class WorkersTest : public WorkerTest {};

// A UUID in the form VBoxManage prints. It is used both in the fake output and in the expected
// results.
const std::string SomeUuid = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";

// Progress goes to stderr and the English "Snapshot taken" line to stdout. The UUID comes back as
// the fourth argument. Seeing 1 worker during the call and 0 afterwards shows the count drops only
// after the callback.
TEST_F(WorkersTest, SnapshotSuccessCallsBackOnceAndCountsOutAfterTheCallback) {
    RunWorker(&TakeSnapshotWorker,
              Snapshot(ChildToolCommand({"stderr-then-stdout", Progress + "\n",
                                         "Snapshot taken. UUID: " + SomeUuid + "\n"})));
    const auto call = OnlyCall();
    EXPECT_EQ(call.arguments, (Values{Value::Bool(true), Value::Int(0), Value::String(""),
                                      Value::String(SomeUuid)}));
    EXPECT_EQ(call.activeWorkers, 1);
    EXPECT_EQ(ActiveWorkerCount.load(), 0);
}

// A series that deletes its old snapshots needs each one's UUID; one that keeps them all does
// not, and a take is then judged as before. Without the English sentence, the snapshot list
// after the take names it: its current snapshot, when that bears the take's name.
TEST_F(WorkersTest, ASnapshotsUuidIsNeededOnlyWhenTheSeriesDeletesItsOldSnapshots) {
    const std::string named = Progress + "\nSnapshot taken. UUID: " + SomeUuid + "\n";
    // The English sentence, but followed by a value not in UUID form, so it counts as naming no
    // UUID.
    const std::string unnamed = Progress + "\nSnapshot taken. UUID: 42\n";
    // The same report in Russian, which is not recognised, so only the listing can supply the
    // UUID.
    const std::string russian = Progress + "\nСнимок сделан. UUID: " + SomeUuid + "\n";
    // Builds a one-snapshot machine-readable listing whose current snapshot has the given name and
    // SomeUuid.
    const auto listing = [](const std::string& currentName) {
        return "SnapshotName=\"" + currentName + "\"\nSnapshotUUID=\"" + SomeUuid +
               "\"\nCurrentSnapshotName=\"" + currentName + "\"\nCurrentSnapshotUUID=\"" +
               SomeUuid + "\"\nCurrentSnapshotNode=\"SnapshotName\"\n";
    };
    // The failure text ends with the take's own output, exactly as it was printed.
    const auto failure = [](const std::string& output) {
        return Values{Value::Bool(false), Value::Int(56),
                      Value::String("Take snapshot command did not report the UUID of the new "
                                    "snapshot.\n\nVBoxManage output :\n" +
                                    output)};
    };
    const auto success = [](const std::string& uuid) {
        return Values{Value::Bool(true), Value::Int(0), Value::String(""), Value::String(uuid)};
    };
    // Traced from the table: when the UUID is not needed, an unnamed take still succeeds with an
    // empty UUID. When it is needed, the listing's current snapshot must be named "s3" (the take's
    // name) for its UUID to be used. An "s4" current snapshot fails with code 56.
    const struct {
        std::string output;
        bool needsUuid;
        std::string listAfter;
        Values expected;
    } cases[] = {
        {named, false, "", success(SomeUuid)},
        {named, true, "", success(SomeUuid)},
        {unnamed, false, "", success("")},
        {russian, false, "", success("")},
        {russian, true, listing("s3"), success(SomeUuid)},
        {unnamed, true, listing("s3"), success(SomeUuid)},
        {unnamed, true, listing("s4"), failure(unnamed)},
        {russian, true, listing("s4"), failure(russian)},
    };
    for (const auto& c : cases) {
        // A fresh callback for each case, so that OnlyCall sees only this case's call.
        callback = std::make_shared<RecordingCallback>();
        TakeSnapshotParams params =
            Snapshot(ChildToolCommand({"stderr-then-stdout", c.output, ""}));
        params.NeedsUuid = c.needsUuid;
        params.SnapshotName = "s3";
        // No list is run unless the take's output names no UUID in English.
        params.ListCommandLine = c.listAfter.empty()
                                     ? ChildToolCommand({"exit", "1"})
                                     : ChildToolCommand({"stderr-then-stdout", "", c.listAfter});
        RunWorker(&TakeSnapshotWorker, std::move(params));
        EXPECT_EQ(OnlyCall().arguments, c.expected) << c.output << ", needs UUID " << c.needsUuid;
    }
}

// A machine-readable listing whose current snapshot lies `depth` deep, on a chain.
std::string ChainListing(int depth) {
    // suffix grows by "-1" per level below the first, so for depth 3 the keys are SnapshotName,
    // SnapshotName-1 and SnapshotName-1-1.
    std::string listing, suffix;
    const auto uuid = [](int level) {
        const std::string number = std::to_string(level);
        // The level, zero-padded to 12 digits, ends the UUID. For example, level 7 gives
        // 00000000-0000-4000-8000-000000000007.
        return "00000000-0000-4000-8000-" + std::string(12 - number.size(), '0') + number;
    };
    for (int level = 1; level <= depth; ++level) {
        listing += "SnapshotName" + suffix + "=\"s" + std::to_string(level) + "\"\n";
        listing += "SnapshotUUID" + suffix + "=\"" + uuid(level) + "\"\n";
        // suffix is not extended after the last level, so CurrentSnapshotNode names the deepest
        // entry's key.
        if (level < depth)
            suffix += "-1";
    }
    return listing + "CurrentSnapshotName=\"s" + std::to_string(depth) +
           "\"\nCurrentSnapshotUUID=\"" + uuid(depth) + "\"\nCurrentSnapshotNode=\"SnapshotName" +
           suffix + "\"\n";
}

TEST_F(WorkersTest, DepthCheckAnswersTheDepthWhatIsLeftAndWhetherTheSeriesWouldPassTheLimit) {
    // Prints the no-snapshots sentence and exits with 1. The expected depth of 0 shows this is
    // read as an empty machine, not a failure.
    const std::string none = ChildToolCommand(
        {"stderr-then-stdout", "", "This machine does not have any snapshots\n", "1"});
    // showvminfo confirms a machine without snapshots; a listing never asks it.
    const std::string noSnapshotsInfo =
        ChildToolCommand({"stderr-then-stdout", "", "name=\"vm\"\nUUID=\"" + SomeUuid + "\"\n"});
    // A deep listing is longer than one argument may be: it is printed from a file.
    TempFolder listings;
    const auto chain = [&](int depth) {
        const std::string path = listings / ("depth" + std::to_string(depth));
        WriteFileBytes(path, ChainListing(depth));
        return Vm::CommandLine::QuoteArgument("/bin/cat") + " " +
               Vm::CommandLine::QuoteArgument(path);
    };
    const auto answer = [](int depth, int left, int needed, bool wouldPass) {
        return Values{Value::Bool(true),      Value::Int(0),    Value::String(""),
                      Value::Int(depth),      Value::Int(left), Value::Int(needed),
                      Value::Bool(wouldPass), Value::Int(1)};
    };
    // Traced from the table, left is 250 minus the depth: 250 with no snapshots, 247 at depth 3, 0
    // at depth 250. With keepNewest 0, needed is numSnaps. With K kept, it is the smaller of
    // numSnaps and K + 1 (500 keeping 2 gives 3). wouldPass is true only when needed exceeds left:
    // 251 > 250, 5 > 2, 1 > 0.
    const struct {
        std::string commandLine;
        std::int32_t numSnaps, keepNewest;
        Values expected;
    } cases[] = {
        {none, 250, 0, answer(0, 250, 250, false)},
        {none, 251, 0, answer(0, 250, 251, true)},
        {chain(3), 5, 0, answer(3, 247, 5, false)},
        {chain(248), 2, 0, answer(248, 2, 2, false)},
        {chain(248), 5, 0, answer(248, 2, 5, true)},
        // Keeping K, the chain holds K + 1 of the series right after a take.
        {chain(248), 500, 1, answer(248, 2, 2, false)},
        {chain(248), 500, 2, answer(248, 2, 3, true)},
        {chain(248), 2, 2, answer(248, 2, 2, false)},
        {chain(250), 1, 1, answer(250, 0, 1, true)},
    };
    for (const auto& c : cases) {
        callback = std::make_shared<RecordingCallback>();
        // The last argument is the machine-info command. It answers when the listing reports no
        // snapshots.
        RunWorker(&ReadSnapshotDepthWorker,
                  Depth(c.commandLine, c.numSnaps, c.keepNewest, noSnapshotsInfo));
        const auto call = OnlyCall();
        EXPECT_EQ(call.arguments, c.expected) << c.numSnaps << " keeping " << c.keepNewest;
        EXPECT_EQ(call.activeWorkers, 1);
    }
}

// Both the listing and the deletion fail the same way. The text carries the exit code and the
// tool's output, and the call is made after counting out.
TEST_F(WorkersTest, DepthCheckAndDeleteFailuresCallBackWith56AndTheText) {
    const std::string error = "VBoxManage: error: x\n";
    const std::string failing = ChildToolCommand({"stderr-then-stdout", error, "", "1"});
    callback = std::make_shared<RecordingCallback>();
    // The failing command serves as both the listing and the info command, so neither can rescue
    // the depth check.
    RunWorker(&ReadSnapshotDepthWorker, Depth(failing, 5, 0, failing));
    EXPECT_EQ(OnlyCall().arguments,
              (Values{Value::Bool(false), Value::Int(56),
                      Value::String("Child process did not exit correctly while listing "
                                    "snapshots.\n\nExit code : 1\nVBoxManage output :\n" +
                                    error)}));
    EXPECT_EQ(OnlyCall().activeWorkers, 0);

    callback = std::make_shared<RecordingCallback>();
    RunWorker(&DeleteSnapshotWorker, Delete(failing, SomeUuid));
    EXPECT_EQ(OnlyCall().arguments,
              (Values{Value::Bool(false), Value::Int(56),
                      Value::String("Child process did not exit correctly while deleting a "
                                    "snapshot.\n\nExit code : 1\nVBoxManage output :\n" +
                                    error)}));
    EXPECT_EQ(OnlyCall().activeWorkers, 0);
}

// A successful deletion has no result of its own, so the callback stops after the flag, code and
// empty text.
TEST_F(WorkersTest, DeleteSuccessCallsBackWithThreeArguments) {
    const std::string announced = "Deleting snapshot 'old' (" + SomeUuid + ")\n";
    // The announcement and progress go to stderr and stdout stays empty; that is enough for
    // success.
    RunWorker(&DeleteSnapshotWorker,
              Delete(ChildToolCommand({"stderr-then-stdout", announced + Progress + "\n", ""}),
                     SomeUuid));
    const auto call = OnlyCall();
    EXPECT_EQ(call.arguments, (Values{Value::Bool(true), Value::Int(0), Value::String("")}));
    EXPECT_EQ(call.activeWorkers, 1);
}

TEST_F(WorkersTest, SnapshotFailuresCallBackWith56AndTheTextAfterCountingOut) {
    // 2 MiB written to stdout is answered with the "too long to read" text, not with a parse of
    // the output.
    const std::string tooMuch = std::to_string(2 * 1024 * 1024);
    const std::string badExit =
        "Child process did not exit correctly while taking a snapshot.\n\nExit code : ";
    // The cases are an exit of 1 with no output, and a non-zero exit after progress. Next is an
    // exit of 0 whose stdout lacks the snapshot sentence; there the CR LF line ends are kept
    // verbatim in the text. Last is a program that does not exist, giving error code 2 and the
    // system's message.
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

// Each option's data-value is the number in braces. Only the first is selected, and "<Beta>" is
// HTML-escaped. The callback passes the selected value, 1.
TEST_F(WorkersTest, MachineListFillsTheListThenCallsBackWithTheSelectedIndex) {
    InstallRecordingDropDown();
    RunWorker(&UpdateVmNamesWorker,
              VmNames(ChildToolCommand({"stderr-then-stdout", "",
                                        "\"Alpha\" {1}\r\n\"<Beta>\" {2}\r\n\"Gamma\" {3}\r\n"})));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].markup,
              R"(<div role="option" data-value="1" aria-selected="true">Alpha</div>)"
              R"(<div role="option" data-value="2" aria-selected="false">&lt;Beta&gt;</div>)"
              R"(<div role="option" data-value="3" aria-selected="false">Gamma</div>)");
    // The fill happens on the UI thread, although the worker runs elsewhere.
    EXPECT_TRUE(fills[0].onUiThread);
    const auto call = OnlyCall();
    EXPECT_EQ(call.arguments,
              (Values{Value::Bool(true), Value::Int(0), Value::String(""), Value::Int(1)}));
    EXPECT_EQ(call.activeWorkers, 1);
    // The pause between filling and calling back.
    EXPECT_GE(call.when - fills[0].when, std::chrono::milliseconds(100));
}

// The row carries the account's reason only when the tests run as another account than the one
// signed in (through sudo, say).
TEST_F(WorkersTest, NoMachinesGiveTheSingleNoMachinesRowAndIndex0) {
    // An empty listing yields the single disabled row with data-value 0, and the callback passes
    // index 0.
    InstallRecordingDropDown();
    RunWorker(&UpdateVmNamesWorker, VmNames(ChildToolCommand({"write", "0"})));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].markup, BuildVmOptionsMarkup({}, Vm::ThisAccountNoMachinesReason()));
    // rfind with a start position of 0 returns 0 only when the markup begins with this prefix.
    EXPECT_EQ(fills[0].markup.rfind(R"(<div role="option" data-value="0" aria-selected="true")"
                                    R"( aria-disabled="true")",
                                    0),
              0u);
    EXPECT_EQ(OnlyCall().arguments,
              (Values{Value::Bool(true), Value::Int(0), Value::String(""), Value::Int(0)}));
}

// Where the test can make the process another account's (root without a login uid, whose
// session's user sudo names), the empty list's row says so.
TEST_F(WorkersTest, AnEmptyListsRowNamesTheOtherAccountItRunsAs) {
    // SUDO_USER is cleared first, so CurrentProcessAccount reports the account without it. The
    // test goes on only as root with no session user.
    const ScopedEnv noSudo("SUDO_USER", nullptr);
    const ProcessAccount account = CurrentProcessAccount();
    if (OnWindows || account.user != "root" || account.sessionUser)
        GTEST_SKIP() << "the test cannot make this process another account's here";
    // Setting SUDO_USER now names the signed-in account that the row's reason mentions.
    const ScopedEnv sudo("SUDO_USER", "alice");
    InstallRecordingDropDown();
    RunWorker(&UpdateVmNamesWorker, VmNames(ChildToolCommand({"write", "0"})));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].markup,
              R"(<div role="option" data-value="0" aria-selected="true" aria-disabled="true")"
              R"( data-reason="Tarnwick runs as root, but VirtualBox keeps each user's machines)"
              R"( apart and alice is signed in here: start Tarnwick as alice, not with sudo or)"
              R"( su.">No machines found</div>)");
}

// With false the drop-down refuses the fill. The first argument is then Int 0 rather than a Bool,
// the code is 57, and the index 1 still arrives.
TEST_F(WorkersTest, ADropDownThatCannotBeFilledLeaves57AndStillPassesTheIndex) {
    const std::string twoMachines = "\"A\" {1}\n\"B\" {2}\n";
    InstallRecordingDropDown(false);
    RunWorker(&UpdateVmNamesWorker,
              VmNames(ChildToolCommand({"stderr-then-stdout", "", twoMachines})));
    EXPECT_EQ(OnlyCall().arguments,
              (Values{Value::Int(0), Value::Int(57),
                      Value::String("Combo box could not be updated correctly."), Value::Int(1)}));
}

// A failing listing and a missing main window both end with code 56 and three arguments. Neither
// case fills the drop-down.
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
    // Checked across both cases: no fill was recorded at all.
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
    // Both list workers share the fixture's callback, so exactly two calls and two fills show that
    // each ran once.
    RunWorkers(&UpdateVmNamesWorker, std::move(lists), callback);
    const auto listCalls = callback->Calls();
    ASSERT_EQ(listCalls.size(), 2u);
    EXPECT_EQ(fills.size(), 2u);

    const auto snapshotCallback = std::make_shared<RecordingCallback>();
    // The snapshot params get their own callback before they run, so their calls are counted apart
    // from the list calls.
    for (TakeSnapshotParams& params : snapshots)
        params.Callback = Value::Function(snapshotCallback);
    // Progress on stderr and an empty stdout: each take succeeds with an empty UUID.
    RunWorkers(&TakeSnapshotWorker, std::move(snapshots), snapshotCallback);
    const auto snapshotCalls = snapshotCallback->Calls();
    ASSERT_EQ(snapshotCalls.size(), 2u);
    for (const auto& call : snapshotCalls)
        EXPECT_EQ(call.arguments,
                  (Values{Value::Bool(true), Value::Int(0), Value::String(""), Value::String("")}));
    EXPECT_EQ(ActiveWorkerCount.load(), 0);
}

TEST_F(WorkersTest, FailureTextsByWhatWasThrown) {
    // Traced from the cases: a runtime_error gives its what() text, or "Unknown exception" when
    // that is empty. A thrown std::string is used as is, and any other type gives an empty text.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[] { throw std::runtime_error("described"); }, "described"},
        {[] { throw std::runtime_error(""); }, "Unknown exception"},
        {[] { throw std::string("raised text"); }, "raised text"},
        {[] { throw 7; }, ""},
    };
    for (const auto& [steps, text] : cases) {
        callback = std::make_shared<RecordingCallback>();
        // The body runs on its own thread while this thread runs the UI loop until the one call
        // arrives, then joins the worker.
        std::thread worker([&, steps = steps] {
            NativeCallRecord record = Record(callback);
            // The success lambda is never reached, since every step throws.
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
