#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tarnwick::Vm {

// One snapshot of a machine as `snapshot <vm> list --machinereadable` shows it.
struct SnapshotNode {
    std::string name;
    std::string uuid;
    std::string description; // empty when it has none
    // The listing's key suffix: "" for the root, "-1-2" for the second child of the root's
    // first child.
    std::string path;
    std::optional<std::size_t> parent; // index in SnapshotTree::snapshots; none for a root
    std::vector<std::size_t> children; // indexes, in listing order
    // Snapshots on the chain from the root to this one, itself included: 1 for a root.
    std::int32_t depth = 1;
};

// A machine's snapshots and the one its current state is based on.
struct SnapshotTree {
    std::vector<SnapshotNode> snapshots; // in listing order: every parent before its children
    std::optional<std::size_t> current;  // index in snapshots

    // The depth of the current snapshot; 0 without one (a machine without snapshots, or one
    // whose current snapshot was deleted at the root: its next snapshot starts a new root).
    // VirtualBox refuses a take when this depth has reached its limit.
    std::int32_t CurrentDepth() const;
    // The snapshot with this UUID, or nullptr.
    const SnapshotNode* Find(std::string_view uuid) const;
};

// Reads the output of `snapshot <vm> list --machinereadable`: `SnapshotName<path>="…"`,
// `SnapshotUUID<path>="…"` and optionally `SnapshotDescription<path>="…"` for each snapshot,
// parents first, and `CurrentSnapshotName`, `CurrentSnapshotUUID`, `CurrentSnapshotNode` once,
// wherever they stand. Values are printed raw, so a name or description may span lines: a line
// that begins no key continues the value before it; lines before the first key are not part of
// the listing (warnings). Lines may end in CR LF.
// None when the text is no such listing: nothing listed, a value without its closing quote, a
// snapshot without a well-formed UUID or whose parent was not listed before it, a key twice,
// or a current snapshot that is not in the list or whose lines disagree.
std::optional<SnapshotTree> ParseSnapshotList(std::string_view listing);

} // namespace Tarnwick::Vm
