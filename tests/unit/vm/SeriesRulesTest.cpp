// The rules both fronts of a series share: which failures mean a busy machine, the number a
// series continues from, the description of its snapshots.

#include "vm/BusyMachine.h"
#include "vm/FailureDetail.h"
#include "vm/SeriesSnapshots.h"
#include "vm/SnapshotTree.h"

#include <gtest/gtest.h>
#include <optional>

using namespace Tarnwick::Vm;

namespace {

std::string VBoxError(const std::string& message, const std::string& code,
                      const std::string& progress = "") {
    return progress + "VBoxManage: error: " + message + "\nVBoxManage: error: Details: code " +
           code +
           ", component MachineWrap, interface IMachine, callee nsISupports\n"
           "VBoxManage: error: Context: \"LockMachine(a->session, LockType_Shared)\" at "
           "line 616 of file VBoxManageSnapshot.cpp\n";
}

TEST(BusyMachineTest, OnlyTheBusyCodesBeforeAnyProgressCountAsBusy) {
    const struct {
        std::string output;
        bool busy;
        const char* what;
    } cases[] = {
        {VBoxError("The machine 'x' is already locked by a session (or being locked or unlocked)",
                   "VBOX_E_INVALID_OBJECT_STATE (0x80bb0007)"),
         true, "locked by a session"},
        {VBoxError("Cannot take a snapshot of the machine while it is changing the state "
                   "(machine state: Stopping)",
                   "VBOX_E_INVALID_VM_STATE (0x80bb0002)"),
         true, "changing state"},
        // The words do not matter, only the code: another language, CR LF, warnings first.
        {"WARNING: Environment variable LOGNAME or USER does not correspond to effective user "
         "id.\r\n" +
             VBoxError("Машина уже заблокирована", "VBOX_E_INVALID_OBJECT_STATE (0x80bb0007)"),
         true, "translated, after a warning"},
        {VBoxError("Could not find a registered machine named 'x'",
                   "VBOX_E_OBJECT_NOT_FOUND (0x80bb0001)"),
         false, "unknown machine"},
        {VBoxError("The machine is locked", "E_ACCESSDENIED (0x80070005)"), false, "other code"},
        // The operation had begun: the depth limit and a delete failing part-way.
        {VBoxError("Cannot take another snapshot for machine 'x', because it exceeds the "
                   "maximum snapshot depth limit",
                   "VBOX_E_INVALID_OBJECT_STATE (0x80bb0007)",
                   "0%...VBOX_E_INVALID_OBJECT_STATE\n"),
         false, "progress begun"},
        // A code named only in prose, or a prefix of a busy code, is no Details line.
        {"VBoxManage: error: VBOX_E_INVALID_OBJECT_STATE\n", false, "no Details line"},
        {VBoxError("x", "VBOX_E_INVALID_OBJECT_STATE_X (0x80bb0099)"), false, "longer code"},
        {"", false, "no output"},
    };
    for (const auto& c : cases) {
        // As the failure text carries it: first line, exit code, then the output.
        const std::string text = WithExitCodeAndOutput(
            "Child process did not exit correctly while taking a snapshot.", 1, c.output);
        EXPECT_EQ(IsMachineBusyFailure(text), c.busy) << c.what;
    }
}

TEST(BusyMachineTest, TheStatusTextNamesTheWaitAndTheRetry) {
    EXPECT_EQ(BusyRetryText(BusyRetryWaits[1], 2), "Machine busy, trying again in 10 s (2 of 3)");
    EXPECT_EQ(BusyRetryWaits[0] + BusyRetryWaits[1] + BusyRetryWaits[2], std::chrono::seconds(35));
}

TEST(BusyMachineTest, TheNextRetryWaitsLongerEachTimeAndNeverPastTheNextSnapshot) {
    using std::chrono::milliseconds;
    const milliseconds second(1000);
    const struct {
        int retriesDone;
        std::optional<milliseconds> timeLeft;
        milliseconds secondLength;
        std::optional<milliseconds> wait;
        const char* text;
    } cases[] = {
        {0, std::nullopt, second, milliseconds(5000), "Machine busy, trying again in 5 s (1 of 3)"},
        {1, std::nullopt, second, milliseconds(10000),
         "Machine busy, trying again in 10 s (2 of 3)"},
        {2, milliseconds(20000), second, milliseconds(20000),
         "Machine busy, trying again in 20 s (3 of 3)"},
        // Shortened seconds (tests) shorten the wait, never the text.
        {1, milliseconds(600), milliseconds(50), milliseconds(500),
         "Machine busy, trying again in 10 s (2 of 3)"},
        // A wait that would end after the next snapshot's time, or a fourth retry: none.
        {2, milliseconds(19999), second, std::nullopt, ""},
        {0, milliseconds(0), second, std::nullopt, ""},
        {3, std::nullopt, second, std::nullopt, ""},
        {-1, std::nullopt, second, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const std::optional<BusyRetry> next =
            NextBusyRetry(c.retriesDone, c.timeLeft, c.secondLength);
        ASSERT_EQ(next.has_value(), c.wait.has_value()) << c.retriesDone;
        if (next) {
            EXPECT_EQ(next->wait, *c.wait) << c.retriesDone;
            EXPECT_EQ(next->statusText, c.text);
        }
    }
}

SnapshotTree TreeOf(const std::vector<std::string>& names) {
    SnapshotTree tree;
    for (const std::string& name : names)
        tree.snapshots.push_back(SnapshotNode{name, "", "", "", std::nullopt, {}, 1});
    return tree;
}

TEST(SeriesSnapshotsTest, TheNextFreeNumberFollowsTheHighestOfThePrefix) {
    const struct {
        std::vector<std::string> names;
        std::string prefix;
        std::int32_t next;
    } cases[] = {
        {{}, "nightly-", 1},
        {{"nightly-1", "nightly-2", "nightly-3"}, "nightly-", 4},
        // The highest, wherever it stands; gaps are not filled.
        {{"nightly-9", "nightly-2"}, "nightly-", 10},
        // Only "<prefix><digits>" exactly: not another prefix, suffix or sign.
        {{"nightly-x5", "nightly-5b", "nightly--7", "Nightly-8", "other-40", "nightly-"},
         "nightly-",
         1},
        {{"nightly-07"}, "nightly-", 8},
        // An empty prefix counts names that are all digits.
        {{"12", "Snapshot_30", "4"}, "", 13},
        // A prefix that ends in digits: "s1" + "2" is number 2.
        {{"s12", "s13"}, "s1", 4},
        // Numbers that leave no room for a series count as none.
        {{"n99999999999999999999", "n2147483647", "n5"}, "n", 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextFreeSnapshotNumber(TreeOf(c.names), c.prefix), c.next)
            << ::testing::PrintToString(c.names);
}

TEST(SeriesSnapshotsTest, TheDescriptionSaysWhichSeriesTookTheSnapshot) {
    const std::string text = SeriesSnapshotDescription("2.0.0.0", 3, 24, 1797472673, 3600);
    const std::string head = "Taken by Tarnwick 2.0.0.0: snapshot 3 of 24 of the series started ";
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(" (interval 3600 s).")) << text;
    // The local time with its offset: "2026-12-17T01:57:53+00:00".
    const std::string when = text.substr(head.size(), 25);
    EXPECT_EQ(when[4], '-');
    EXPECT_EQ(when[10], 'T');
    EXPECT_TRUE(when[19] == '+' || when[19] == '-') << when;
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

} // namespace
