#include "cli/DryRun.h"

#include "support/LocalTime.h"
#include "vm/SeriesSnapshots.h"
#include "vm/SnapshotDepthLimit.h"

#include <algorithm>

namespace Tarnwick::Cli {
namespace {

struct PlannedTake {
    std::string name;
    std::time_t at;
};

// The series' takes, or none after saying why it would not start.
std::optional<std::vector<PlannedTake>> PlanTakes(std::FILE* out, const SeriesPlan& plan,
                                                  const Vm::SnapshotTree& tree, std::time_t start) {
    std::fprintf(out, "Dry run: nothing is taken or deleted.\n");
    const int depth = tree.CurrentDepth();
    std::fprintf(out, "The machine holds %d nested snapshots; VirtualBox allows %d more.\n", depth,
                 Vm::SnapshotsLeftBeforeDepthLimit(depth));
    if (Vm::SeriesWouldPassDepthLimit(depth, plan.count, plan.keepNewest)) {
        std::fprintf(out, "It would not start: %s\n", DepthLimitText(depth, plan).c_str());
        return std::nullopt;
    }
    int first = plan.continueNumbering ? Vm::NextFreeSnapshotNumber(tree, plan.prefix) : 1;
    first = std::max(first, plan.firstNumberAtLeast);
    std::vector<PlannedTake> takes;
    const long long interval = plan.interval.count();
    for (int position = 1; position <= plan.count; ++position) {
        const long long waits = position - 1 + (plan.delayFirst ? 1 : 0);
        takes.push_back({plan.prefix + std::to_string(first + position - 1),
                         start + static_cast<std::time_t>(waits * interval)});
    }
    return takes;
}

void PrintTake(std::FILE* out, const PlannedTake& take) {
    std::fprintf(out, "would take %s at about %s\n", take.name.c_str(),
                 IsoLocalTime(take.at).c_str());
}

} // namespace

bool PrintSeriesDryRun(std::FILE* out, const SeriesPlan& plan, const Vm::SnapshotTree& tree,
                       std::time_t start) {
    const std::optional<std::vector<PlannedTake>> takes = PlanTakes(out, plan, tree, start);
    if (!takes)
        return false;
    for (std::size_t at = 0; at < takes->size(); ++at) {
        PrintTake(out, (*takes)[at]);
        // Only the series' own snapshots go, each once K newer ones stand.
        if (plan.keepNewest && static_cast<int>(at) >= *plan.keepNewest)
            std::fprintf(out, "would delete %s (taken by this series)\n",
                         (*takes)[at - static_cast<std::size_t>(*plan.keepNewest)].name.c_str());
    }
    return true;
}

bool PrintScheduleRunDryRun(std::FILE* out, const SeriesPlan& plan, const Vm::SnapshotTree& tree,
                            const std::vector<Schedule::OwnSnapshot>& own, int keep,
                            std::time_t start) {
    const std::optional<std::vector<PlannedTake>> takes = PlanTakes(out, plan, tree, start);
    if (!takes)
        return false;
    for (const PlannedTake& take : *takes)
        PrintTake(out, take);
    // Oldest first: those on the machine, then this run's own.
    const int total = static_cast<int>(own.size() + takes->size());
    int toDelete = std::max(0, total - keep);
    for (std::size_t at = 0; at < own.size() && toDelete > 0; ++at, --toDelete)
        std::fprintf(out, "would delete %s {%s}\n", own[at].name.c_str(), own[at].uuid.c_str());
    for (std::size_t at = 0; at < takes->size() && toDelete > 0; ++at, --toDelete)
        std::fprintf(out, "would delete %s (taken by this run)\n", (*takes)[at].name.c_str());
    if (total <= keep)
        std::fprintf(out, "would delete nothing: the schedule keeps %d and would hold %d\n", keep,
                     total);
    return true;
}

} // namespace Tarnwick::Cli
