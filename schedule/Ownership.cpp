/*
 * Tells a schedule's snapshots from all others by two tests together: a name of the schedule's
 * prefix followed by a number, and a description that ends with the schedule's mark. It also
 * writes such a description when a snapshot is taken. The description carries the UTC time after
 * the word " at ", which OwnSnapshots reads back for the status check, and retention trims the
 * oldest of that list.
 */
#include "schedule/Ownership.h"

#include "schedule/UtcTime.h"
#include "vm/SeriesSnapshots.h"

#include <algorithm>

namespace Tarnwick::Schedule {
namespace {

constexpr std::string_view TakenAtWord = " at ";

// The n of "<prefix><n>" (decimal digits only, below 2^31), or none.
std::optional<int> NumberAfterPrefix(const std::string& name, const std::string& prefix) {
    // At most ten digits fit a long long without overflow before the 2^31 test. "daily-" alone has
    // no digits and is refused, while "daily-07" gives 7.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.size() - prefix.size() > 10)
        return std::nullopt;
    long long number = 0;
    for (std::size_t at = prefix.size(); at < name.size(); ++at) {
        if (name[at] < '0' || name[at] > '9')
            return std::nullopt;
        number = number * 10 + (name[at] - '0');
    }
    if (number > 2147483647LL)
        return std::nullopt;
    return static_cast<int>(number);
}

} // namespace

std::string OwnershipMark(const std::string& scheduleId) {
    return "[tarnwick-schedule " + scheduleId + "]";
}

std::string ScheduledSnapshotDescription(const Schedule& schedule, const std::string& appVersion,
                                         std::time_t takenAt) {
    return "Taken by Tarnwick " + appVersion + " for the schedule " + schedule.id + " (" +
           DescribeCalendar(schedule.when) + ", keeps " + std::to_string(schedule.keep) + ")" +
           std::string(TakenAtWord) + UtcText(takenAt) + ". " + OwnershipMark(schedule.id);
}

std::vector<OwnSnapshot> OwnSnapshots(const Vm::SnapshotTree& tree, const Schedule& schedule) {
    const std::string mark = OwnershipMark(schedule.id);
    const std::string prefix = schedule.Prefix();
    std::vector<OwnSnapshot> own;
    for (const Vm::SnapshotNode& node : tree.snapshots) {
        const std::optional<int> number = NumberAfterPrefix(node.name, prefix);
        // The mark ends the description: a user's text that merely quotes it elsewhere is not
        // taken for it.
        const std::string& description = node.description;
        if (!number || description.size() < mark.size() ||
            description.compare(description.size() - mark.size(), mark.size(), mark) != 0)
            continue;
        OwnSnapshot snapshot{node.name, node.uuid, *number, std::nullopt};
        // The last " at " is taken because the calendar text before it may hold one too: in
        // "(daily at 02:30, keeps 7) at <time>" only the final one precedes the time.
        const std::size_t at = description.rfind(TakenAtWord);
        if (at != std::string::npos)
            snapshot.takenAt =
                ParseUtcText(std::string_view(description).substr(at + TakenAtWord.size()));
        own.push_back(std::move(snapshot));
    }
    // Stable, so two names with one number (daily-7 and daily-07) keep the tree's order.
    std::stable_sort(own.begin(), own.end(), [](const OwnSnapshot& a, const OwnSnapshot& b) {
        return a.number < b.number;
    });
    return own;
}

std::vector<OwnSnapshot> SnapshotsBeyondKeep(const std::vector<OwnSnapshot>& own, int keep) {
    if (keep < 0 || static_cast<int>(own.size()) <= keep)
        return {};
    // With 9 own and keep 7 this returns the first 2, the oldest.
    return {own.begin(), own.end() - keep};
}

int FirstNumberOfRun(const Vm::SnapshotTree& tree, const Schedule& schedule) {
    const int onMachine = Vm::NextFreeSnapshotNumber(tree, schedule.Prefix());
    return std::max(onMachine, schedule.lastNumber + 1);
}

} // namespace Tarnwick::Schedule
