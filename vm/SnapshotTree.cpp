#include "vm/SnapshotTree.h"

#include "vm/Uuid.h"

#include <algorithm>
#include <map>
#include <set>

namespace Tarnwick::Vm {
namespace {

enum class Key { Name, Uuid, Description, CurrentName, CurrentUuid, CurrentNode };

// One key and its whole value, quotes still around it.
struct Entry {
    Key key;
    std::string path; // for the snapshot keys
    std::string rawValue;
};

constexpr std::string_view NodePrefix = "SnapshotName";

// "-1-2" and the like: groups of a hyphen and at least one digit.
bool IsPath(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '-')
            return false;
        const std::size_t digits = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i == digits)
            return false;
    }
    return true;
}

// The key that `line` begins, with everything after its `="` as the start of the value.
std::optional<Entry> ReadKey(std::string_view line) {
    const std::size_t assign = line.find("=\"");
    if (assign == std::string_view::npos)
        return std::nullopt;
    const std::string_view name = line.substr(0, assign);
    Entry entry{Key::Name, "", std::string(line.substr(assign + 2))};
    static const std::pair<std::string_view, Key> current[] = {
        {"CurrentSnapshotName", Key::CurrentName},
        {"CurrentSnapshotUUID", Key::CurrentUuid},
        {"CurrentSnapshotNode", Key::CurrentNode},
    };
    for (const auto& [text, key] : current) {
        if (name == text) {
            entry.key = key;
            return entry;
        }
    }
    static const std::pair<std::string_view, Key> perSnapshot[] = {
        {"SnapshotName", Key::Name},
        {"SnapshotUUID", Key::Uuid},
        {"SnapshotDescription", Key::Description},
    };
    for (const auto& [text, key] : perSnapshot) {
        if (name.starts_with(text) && IsPath(name.substr(text.size()))) {
            entry.key = key;
            entry.path = std::string(name.substr(text.size()));
            return entry;
        }
    }
    return std::nullopt;
}

// The listing as keys with their values. Lines before the first key belong to no value: they
// are not the listing (warnings VirtualBox prints before any command's output).
std::vector<Entry> ReadEntries(std::string_view listing) {
    std::vector<Entry> entries;
    // Every value ends in a quote, so line ends after the last one belong to no value.
    while (listing.ends_with('\n') || listing.ends_with('\r'))
        listing.remove_suffix(1);
    std::size_t start = 0;
    for (bool more = !listing.empty(); more;) {
        std::size_t end = listing.find('\n', start);
        more = end != std::string_view::npos;
        if (!more)
            end = listing.size();
        std::string_view line = listing.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (std::optional<Entry> entry = ReadKey(line)) {
            entries.push_back(std::move(*entry));
        } else if (!entries.empty()) {
            entries.back().rawValue += '\n';
            entries.back().rawValue += line;
        }
    }
    return entries;
}

// The value without its closing quote; none when it has none.
std::optional<std::string> Unquote(std::string rawValue) {
    if (!rawValue.ends_with('"'))
        return std::nullopt;
    rawValue.pop_back();
    return rawValue;
}

class TreeBuilder {
public:
    bool Add(const Entry& entry, std::string value) {
        switch (entry.key) {
        case Key::Name:
            return AddSnapshot(entry.path, std::move(value));
        case Key::Uuid:
            if (!IsLatest(entry.path) || !tree.snapshots.back().uuid.empty() || !IsUuid(value) ||
                !uuids.insert(value).second)
                return false;
            tree.snapshots.back().uuid = std::move(value);
            return true;
        case Key::Description:
            if (!IsLatest(entry.path) || hasDescription)
                return false;
            hasDescription = true;
            tree.snapshots.back().description = std::move(value);
            return true;
        case Key::CurrentName:
            return SetOnce(currentName, std::move(value));
        case Key::CurrentUuid:
            return SetOnce(currentUuid, std::move(value));
        case Key::CurrentNode:
            return SetOnce(currentNode, std::move(value));
        }
        return false;
    }

    std::optional<SnapshotTree> Finish() {
        if (tree.snapshots.empty() || tree.snapshots.back().uuid.empty())
            return std::nullopt;
        if (currentUuid) {
            const auto found = std::find_if(
                tree.snapshots.begin(), tree.snapshots.end(),
                [&](const SnapshotNode& snapshot) { return snapshot.uuid == *currentUuid; });
            if (found == tree.snapshots.end())
                return std::nullopt;
            if ((currentName && *currentName != found->name) ||
                (currentNode && *currentNode != std::string(NodePrefix) + found->path))
                return std::nullopt;
            tree.current = static_cast<std::size_t>(found - tree.snapshots.begin());
        } else if (currentName || currentNode) {
            return std::nullopt;
        }
        return std::move(tree);
    }

private:
    bool AddSnapshot(const std::string& path, std::string name) {
        // The one before must be complete before the next begins.
        if (!tree.snapshots.empty() && tree.snapshots.back().uuid.empty())
            return false;
        SnapshotNode snapshot;
        snapshot.name = std::move(name);
        snapshot.path = path;
        const std::size_t index = tree.snapshots.size();
        if (!path.empty()) {
            // Children follow their parent: the latest snapshot listed under the parent's path.
            const auto parent = latestAtPath.find(path.substr(0, path.rfind('-')));
            if (parent == latestAtPath.end())
                return false;
            snapshot.parent = parent->second;
            snapshot.depth = tree.snapshots[parent->second].depth + 1;
            tree.snapshots[parent->second].children.push_back(index);
        }
        tree.snapshots.push_back(std::move(snapshot));
        latestAtPath[path] = index;
        hasDescription = false;
        return true;
    }

    bool IsLatest(const std::string& path) const {
        return !tree.snapshots.empty() && tree.snapshots.back().path == path;
    }

    static bool SetOnce(std::optional<std::string>& slot, std::string value) {
        if (slot)
            return false;
        slot = std::move(value);
        return true;
    }

    SnapshotTree tree;
    std::map<std::string, std::size_t> latestAtPath;
    std::set<std::string> uuids;
    bool hasDescription = false;
    std::optional<std::string> currentName, currentUuid, currentNode;
};

} // namespace

std::int32_t SnapshotTree::CurrentDepth() const {
    return current ? snapshots.at(*current).depth : 0;
}

const SnapshotNode* SnapshotTree::Find(std::string_view uuid) const {
    for (const SnapshotNode& snapshot : snapshots) {
        if (snapshot.uuid == uuid)
            return &snapshot;
    }
    return nullptr;
}

std::optional<SnapshotTree> ParseSnapshotList(std::string_view listing) {
    TreeBuilder builder;
    for (const Entry& entry : ReadEntries(listing)) {
        std::optional<std::string> value = Unquote(entry.rawValue);
        if (!value || !builder.Add(entry, std::move(*value)))
            return std::nullopt;
    }
    return builder.Finish();
}

} // namespace Tarnwick::Vm
