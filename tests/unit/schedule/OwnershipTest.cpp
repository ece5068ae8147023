/*
 * Checks which snapshots a schedule counts as its own, and the numbering built on them. A snapshot
 * is its own only when it is named "<tier>-<n>" and its description is exactly the text that
 * ScheduledSnapshotDescription writes for that schedule. OwnSnapshots returns those snapshots in
 * number order. SnapshotsBeyondKeep picks the oldest ones past keep, and FirstNumberOfRun picks
 * the next free number. Chain builds straight snapshot trees to run these functions on.
 */
#include "schedule/Ownership.h"

#include "schedule/UtcTime.h"

#include <gtest/gtest.h>

namespace Tarnwick::Schedule {
namespace {

Schedule Daily(const std::string& id, int keep) {
    Schedule s;
    s.id = id;
    s.tier = "daily";
    s.keep = keep;
    // A daily calendar at 02:30, the time that the description test spells out.
    s.when = {Calendar::Kind::Daily, 1, 2, 30, Weekday::Monday, false};
    return s;
}

// A chain of snapshots as VirtualBox lists them, parents first.
Vm::SnapshotTree Chain(const std::vector<std::pair<std::string, std::string>>& nameAndDescription) {
    Vm::SnapshotTree tree;
    for (std::size_t at = 0; at < nameAndDescription.size(); ++at) {
        Vm::SnapshotNode node;
        node.name = nameAndDescription[at].first;
        node.description = nameAndDescription[at].second;
        char uuid[64];
        // The index, zero-padded to 12 digits, fills the last UUID group: index 3 gives
        // "00000000-0000-4000-8000-000000000003".
        std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012zu", at);
        node.uuid = uuid;
        // Each node's parent is the node before it, so the list forms one chain and the first node
        // has no parent.
        if (at > 0)
            node.parent = at - 1;
        tree.snapshots.push_back(node);
    }
    // The last node is current; an empty chain leaves no current snapshot.
    if (!tree.snapshots.empty())
        tree.current = tree.snapshots.size() - 1;
    return tree;
}

TEST(OwnershipTest, OnlyTheSchedulesNamedAndMarkedSnapshotsAreItsOwn) {
    const Schedule mine = Daily("1a2b3c4d", 2);
    const Schedule other = Daily("99999999", 2);
    const std::string myText = ScheduledSnapshotDescription(mine, "2.0", 1797000000);
    const Vm::SnapshotTree tree = Chain({
        {"daily-3", myText},
        {"daily-1", myText},
        {"daily-2", ScheduledSnapshotDescription(other, "2.0", 1797000000)}, // another schedule's
        {"daily-4", "by hand"},                                              // manual, same name
        {"before upgrade", myText},                                          // renamed by hand
        {"daily-x", myText},
        {"daily-10", "quotes " + OwnershipMark(mine.id) + " but adds more"},
        {"daily-12", myText},
    });
    std::vector<std::string> names;
    for (const OwnSnapshot& own : OwnSnapshots(tree, mine))
        names.push_back(own.name);
    // Sorted by number, not by tree order, so 12 comes after 3. The others are left out: daily-2
    // carries another schedule's mark, daily-4 has a manual text, "before upgrade" and daily-x
    // have no number, and daily-10 contains the mark but does not match the exact text.
    EXPECT_EQ(names, (std::vector<std::string>{"daily-1", "daily-3", "daily-12"}));
    // The time taken is read back from the description: 1797000000.
    EXPECT_EQ(OwnSnapshots(tree, mine).front().takenAt, 1797000000);

    std::vector<std::string> beyond;
    for (const OwnSnapshot& old : SnapshotsBeyondKeep(OwnSnapshots(tree, mine), mine.keep))
        beyond.push_back(old.name);
    // With three own snapshots and keep 2, only the lowest-numbered one, daily-1, is beyond keep.
    EXPECT_EQ(beyond, std::vector<std::string>{"daily-1"});
    // A keep of 3 or more leaves nothing to delete.
    EXPECT_TRUE(SnapshotsBeyondKeep(OwnSnapshots(tree, mine), 3).empty());
}

TEST(OwnershipTest, NumbersNeverRepeat) {
    Schedule mine = Daily("1a2b3c4d", 2);
    const std::string myText = ScheduledSnapshotDescription(mine, "2.0", 1797000000);
    // Past the highest "<tier>-<n>" on the machine, whoever made it.
    EXPECT_EQ(FirstNumberOfRun(Chain({{"daily-4", myText}, {"daily-9", "by hand"}}), mine), 10);
    // Past the highest the schedule ever gave, even when its newest were deleted by hand.
    mine.lastNumber = 30;
    // The recorded lastNumber of 30 beats the 4 on the machine, giving 31.
    EXPECT_EQ(FirstNumberOfRun(Chain({{"daily-4", myText}}), mine), 31);
    // A new schedule with no snapshots starts numbering at 1.
    EXPECT_EQ(FirstNumberOfRun(Chain({}), Daily("1a2b3c4d", 2)), 1);
}

TEST(OwnershipTest, TheDescriptionSaysWhoTookItAndWhenInUtc) {
    const std::string text = ScheduledSnapshotDescription(Daily("1a2b3c4d", 7), "2.0.0.0", 0);
    // Time 0 is written as the epoch in UTC, and the ownership mark closes the text.
    EXPECT_EQ(text, "Taken by Tarnwick 2.0.0.0 for the schedule 1a2b3c4d (daily at 02:30, keeps 7) "
                    "at 1970-01-01T00:00:00Z. [tarnwick-schedule 1a2b3c4d]");
}

} // namespace
} // namespace Tarnwick::Schedule
