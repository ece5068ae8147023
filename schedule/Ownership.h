#pragma once

#include "schedule/Schedule.h"
#include "vm/SnapshotTree.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::Schedule {

// Which snapshots belong to a schedule. A schedule's snapshot is named "<tier>-<n>" and its
// description carries the schedule's mark; retention counts and deletes only those, so manual
// snapshots and other schedules' are never touched.

// "[tarnwick-schedule a3f09c1e]": the mark a schedule's snapshots carry in their description.
std::string OwnershipMark(const std::string& scheduleId);

// "Taken by Tarnwick <version> for the schedule a3f09c1e (daily at 02:30, keeps 7) at
// 2026-12-18T01:30:00Z. [tarnwick-schedule a3f09c1e]". The time is UTC, so the age of the
// newest snapshot can be read back on any machine in any zone.
std::string ScheduledSnapshotDescription(const Schedule& schedule, const std::string& appVersion,
                                         std::time_t takenAt);

struct OwnSnapshot {
    std::string name;
    std::string uuid;
    int number = 0;
    // When it was taken, from its description; none when the description does not say.
    std::optional<std::time_t> takenAt;
};

// The schedule's own snapshots on the machine, oldest (lowest number) first.
std::vector<OwnSnapshot> OwnSnapshots(const Vm::SnapshotTree& tree, const Schedule& schedule);

// Those of `own` (oldest first) that retention deletes so that `keep` remain: the oldest.
std::vector<OwnSnapshot> SnapshotsBeyondKeep(const std::vector<OwnSnapshot>& own, int keep);

// The number of a run's first snapshot: one past the highest the schedule ever gave (its record)
// and past every "<tier>-<n>" on the machine, so no name repeats.
int FirstNumberOfRun(const Vm::SnapshotTree& tree, const Schedule& schedule);

} // namespace Tarnwick::Schedule
