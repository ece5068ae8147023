// Reading a machine's snapshot tree from `snapshot <vm> list --machinereadable` as VirtualBox
// prints it: each snapshot's lines in tree order, the three Current lines right after the
// current snapshot's own lines, values raw.

#include "vm/SnapshotTree.h"

#include "vm/VmControl.h"

#include <gtest/gtest.h>

using namespace Tarnwick::Vm;

namespace {

// A well-formed UUID that shows which snapshot it belongs to.
std::string U(int n) {
    const std::string digits = std::to_string(n);
    return "0c7a1f3e-5b2d-4e6f-9a8b-" + std::string(12 - digits.size(), '0') + digits;
}

// The lines VirtualBox prints for one snapshot.
std::string Snapshot(const std::string& path, const std::string& name, int n,
                     const std::string& description = "") {
    std::string lines =
        "SnapshotName" + path + "=\"" + name + "\"\nSnapshotUUID" + path + "=\"" + U(n) + "\"\n";
    if (!description.empty())
        lines += "SnapshotDescription" + path + "=\"" + description + "\"\n";
    return lines;
}

std::string Current(const std::string& path, const std::string& name, int n) {
    return "CurrentSnapshotName=\"" + name + "\"\nCurrentSnapshotUUID=\"" + U(n) +
           "\"\nCurrentSnapshotNode=\"SnapshotName" + path + "\"\n";
}

std::string Chain(int length) {
    std::string listing;
    std::string path;
    for (int n = 1; n <= length; ++n) {
        listing += Snapshot(path, "Snapshot_" + std::to_string(n), n);
        if (n < length)
            path += "-1";
    }
    return listing + Current(path, "Snapshot_" + std::to_string(length), length);
}

// What a test expects of one snapshot: its UUID number, name, path, parent (-1: none) and
// depth.
struct Expected {
    int n;
    std::string name, path;
    int parent;
    std::int32_t depth;
};

void ExpectTree(const SnapshotTree& tree, const std::vector<Expected>& expected, int current) {
    ASSERT_EQ(tree.snapshots.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const SnapshotNode& node = tree.snapshots[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(node.uuid, U(expected[i].n));
        EXPECT_EQ(node.name, expected[i].name);
        EXPECT_EQ(node.path, expected[i].path);
        EXPECT_EQ(node.depth, expected[i].depth);
        if (expected[i].parent < 0) {
            EXPECT_FALSE(node.parent.has_value());
        } else {
            ASSERT_TRUE(node.parent.has_value());
            EXPECT_EQ(*node.parent, static_cast<std::size_t>(expected[i].parent));
            const auto& siblings = tree.snapshots[*node.parent].children;
            EXPECT_NE(std::find(siblings.begin(), siblings.end(), i), siblings.end());
        }
    }
    ASSERT_TRUE(tree.current.has_value());
    EXPECT_EQ(*tree.current, static_cast<std::size_t>(current));
}

TEST(SnapshotTreeTest, TheDepthIsThatOfTheCurrentSnapshotWhereverItStands) {
    struct Case {
        const char* what;
        std::string listing;
        std::int32_t depth;
    };
    // Main branch 5 deep; the current snapshot on a side branch at depth 3, listed before a
    // sibling that has a child of its own (depth 4), so neither the deepest, the last listed
    // nor the count of snapshots gives its depth.
    const std::string sideBranch =
        Snapshot("", "Base", 1) + Snapshot("-1", "Before update", 2) +
        Snapshot("-1-1", "Update 1", 3) + Snapshot("-1-1-1", "Update 2", 4) +
        Snapshot("-1-1-1-1", "Update 3", 5) + Snapshot("-2", "Experiment", 6) +
        Snapshot("-2-1", "Experiment 2", 7) + Current("-2-1", "Experiment 2", 7) +
        Snapshot("-2-2", "Experiment 3", 8) + Snapshot("-2-2-1", "Experiment 4", 9);
    const Case cases[] = {
        {"one snapshot", Chain(1), 1},
        {"linear 3", Chain(3), 3},
        {"linear 3, restored to the middle one",
         Snapshot("", "a", 1) + Snapshot("-1", "b", 2) + Current("-1", "b", 2) +
             Snapshot("-1-1", "c", 3),
         2},
        {"side branch between others", sideBranch, 3},
        {"a leaf beside a deeper branch, listed last",
         Snapshot("", "a", 1) + Snapshot("-1", "b", 2) + Snapshot("-1-1", "c", 3) +
             Snapshot("-1-1-1", "d", 4) + Snapshot("-2", "e", 5) + Current("-2", "e", 5),
         2},
        {"250, the limit", Chain(250), 250},
        {"no current snapshot (its root was deleted)",
         Snapshot("", "a", 1) + Snapshot("-1", "b", 2), 0},
    };
    for (const Case& c : cases) {
        const std::optional<SnapshotTree> tree = ParseSnapshotList(c.listing);
        ASSERT_TRUE(tree.has_value()) << c.what;
        EXPECT_EQ(tree->CurrentDepth(), c.depth) << c.what;
    }
}

TEST(SnapshotTreeTest, ParentsChildrenAndPathsFollowTheKeySuffixes) {
    const std::string listing = Snapshot("", "Base", 1) + Snapshot("-1", "Before update", 2) +
                                Snapshot("-1-1", "Update 1", 3) + Snapshot("-2", "Experiment", 4) +
                                Snapshot("-2-1", "Experiment 2", 5) +
                                Current("-2-1", "Experiment 2", 5) +
                                Snapshot("-2-2", "Experiment 3", 6) + Snapshot("-3", "Third", 7);
    const std::optional<SnapshotTree> tree = ParseSnapshotList(listing);
    ASSERT_TRUE(tree.has_value());
    ExpectTree(*tree,
               {{1, "Base", "", -1, 1},
                {2, "Before update", "-1", 0, 2},
                {3, "Update 1", "-1-1", 1, 3},
                {4, "Experiment", "-2", 0, 2},
                {5, "Experiment 2", "-2-1", 3, 3},
                {6, "Experiment 3", "-2-2", 3, 3},
                {7, "Third", "-3", 0, 2}},
               4);
    EXPECT_EQ(tree->snapshots[0].children, (std::vector<std::size_t>{1, 3, 6}));
    EXPECT_EQ(tree->snapshots[3].children, (std::vector<std::size_t>{4, 5}));
    ASSERT_NE(tree->Find(U(6)), nullptr);
    EXPECT_EQ(tree->Find(U(6))->name, "Experiment 3");
    EXPECT_EQ(tree->Find(U(99)), nullptr);
}

// Names and descriptions are printed raw: quotes, "=" and line breaks stand in them as they are.
TEST(SnapshotTreeTest, RawValuesComeBackWhole) {
    struct Case {
        std::string listing, name, description;
    };
    const Case cases[] = {
        {Snapshot("", "say \"hi\"", 1) + Current("", "say \"hi\"", 1), "say \"hi\"", ""},
        {Snapshot("", "a=\"b\" c", 1, "x=\"y\"") + Current("", "a=\"b\" c", 1), "a=\"b\" c",
         "x=\"y\""},
        // A name ending in a quote before its line break, and a description over three lines.
        {Snapshot("", "first\"\nsecond", 1, "line 1\n\nline \"3\"") +
             Current("", "first\"\nsecond", 1),
         "first\"\nsecond", "line 1\n\nline \"3\""},
        {Snapshot("", "", 1) + Current("", "", 1), "", ""},
        {Snapshot("", "Gr\u00FC\u00DFe \xFF", 1) + Current("", "Gr\u00FC\u00DFe \xFF", 1),
         "Gr\u00FC\u00DFe \xFF", ""},
    };
    for (const Case& c : cases) {
        const std::optional<SnapshotTree> tree = ParseSnapshotList(c.listing);
        ASSERT_TRUE(tree.has_value()) << c.listing;
        ASSERT_EQ(tree->snapshots.size(), 1u);
        EXPECT_EQ(tree->snapshots[0].name, c.name);
        EXPECT_EQ(tree->snapshots[0].description, c.description);
        EXPECT_EQ(tree->CurrentDepth(), 1);
    }
}

TEST(SnapshotTreeTest, CarriageReturnsBeforeLineFeedsAreNotPartOfTheListing) {
    std::string crlf;
    for (const char c :
         Snapshot("", "a", 1, "two\nlines") + Snapshot("-1", "b", 2) + Current("-1", "b", 2)) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    const std::optional<SnapshotTree> tree = ParseSnapshotList(crlf);
    ASSERT_TRUE(tree.has_value());
    ExpectTree(*tree, {{1, "a", "", -1, 1}, {2, "b", "-1", 0, 2}}, 1);
    EXPECT_EQ(tree->snapshots[0].description, "two\nlines");
}

TEST(SnapshotTreeTest, AnythingButAWholeListingIsRefused) {
    const std::string a = Snapshot("", "a", 1);
    const std::string currentA = Current("", "a", 1);
    const std::pair<const char*, std::string> cases[] = {
        {"nothing", ""},
        {"only line ends", "\n\n"},
        {"an error instead", "VBoxManage: error: Could not find a registered machine named 'x'\n"},
        {"the human-readable list", "   Name: a (UUID: " + U(1) + ") *\n"},
        {"no closing quote", "SnapshotName=\"a\nSnapshotUUID=\"" + U(1) + "\"\n" + currentA},
        {"no UUID", "SnapshotName=\"a\"\n" + currentA},
        {"a UUID with braces", "SnapshotName=\"a\"\nSnapshotUUID=\"{" + U(1) + "}\"\n" + currentA},
        {"a short UUID", "SnapshotName=\"a\"\nSnapshotUUID=\"" + U(1).substr(1) + "\"\n"},
        {"a UUID for another path", "SnapshotName=\"a\"\nSnapshotUUID-1=\"" + U(1) + "\"\n"},
        {"a UUID before its name", "SnapshotUUID=\"" + U(1) + "\"\nSnapshotName=\"a\"\n"},
        {"two UUIDs for one snapshot", a + "SnapshotUUID=\"" + U(2) + "\"\n" + currentA},
        {"one UUID for two snapshots", a + Snapshot("-1", "b", 1) + currentA},
        {"a description for another snapshot", a + "SnapshotDescription-1=\"d\"\n" + currentA},
        {"two descriptions", Snapshot("", "a", 1, "d") + "SnapshotDescription=\"e\"\n"},
        {"a child before its parent", Snapshot("-1", "b", 2) + a + currentA},
        {"a grandchild without its parent", a + Snapshot("-1-1", "c", 3) + currentA},
        {"a path that is no path", a + Snapshot("-x", "b", 2) + currentA},
        {"a path with an empty group", a + Snapshot("--1", "b", 2) + currentA},
        {"a current snapshot not listed", a + Current("", "a", 2)},
        {"a current node that disagrees", a + Snapshot("-1", "b", 2) +
                                              "CurrentSnapshotName=\"b\"\nCurrentSnapshotUUID=\"" +
                                              U(2) + "\"\nCurrentSnapshotNode=\"SnapshotName\"\n"},
        {"a current name that disagrees", a + Current("", "b", 1)},
        {"current lines without the UUID", a + "CurrentSnapshotName=\"a\"\n"},
        {"the current lines twice", a + currentA + currentA},
        // A description line that looks like a key cannot be told from one: rather no tree than
        // a wrong one.
        {"a key inside a description", Snapshot("", "a", 1, "x\nSnapshotName-9=\"y\"") +
                                           Snapshot("-1", "b", 2) + Current("-1", "b", 2)},
    };
    for (const auto& [what, listing] : cases)
        EXPECT_FALSE(ParseSnapshotList(listing).has_value()) << what;
}

// Warnings that VirtualBox prints before the listing are not part of it.
TEST(SnapshotTreeTest, LinesBeforeTheFirstKeyAreNotPartOfTheListing) {
    const std::string warnings =
        "WARNING: The vboxdrv kernel module is not loaded. Either there is no module\n"
        "\n           sudo /sbin/vboxconfig\n\n"
        "WARNING: Environment variable LOGNAME or USER does not correspond to effective user "
        "id.\r\n";
    const std::optional<SnapshotTree> tree = ParseSnapshotList(warnings + Chain(2));
    ASSERT_TRUE(tree.has_value());
    ExpectTree(*tree, {{1, "Snapshot_1", "", -1, 1}, {2, "Snapshot_2", "-1", 0, 2}}, 1);
    EXPECT_FALSE(ParseSnapshotList(warnings).has_value());
}

} // namespace
