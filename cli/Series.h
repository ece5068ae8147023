#pragma once

#include "cli/SnapshotOperations.h"

#include <chrono>
#include <optional>
#include <string>

namespace Tarnwick::Cli {

// One series as the user asked for it.
struct SeriesPlan {
    int count = 1;
    std::chrono::seconds interval{1};
    // The first snapshot waits one interval too ("Delay First Snapshot").
    bool delayFirst = false;
    // Keep only the newest K snapshots of this series: after snapshot n, the series' snapshot
    // n - K is deleted.
    std::optional<int> keepNewest;
};

enum class SeriesEnd { Completed, Failed, Cancelled, WouldPassDepthLimit };

struct SeriesOutcome {
    SeriesEnd end = SeriesEnd::Completed;
    // Whether the first countdown began: false when the depth check failed or refused.
    bool started = false;
    int taken = 0;
    int startDepth = 0;
    std::optional<OperationFailure> failure;
};

// What a series tells whoever shows its progress. Called on the thread that runs the series.
class SeriesObserver {
public:
    virtual ~SeriesObserver() = default;
    virtual void Started(const SeriesPlan& plan, int startDepth) = 0;
    // About once a second while waiting for the next snapshot.
    virtual void CountingDown(int taken, int total, std::chrono::seconds remaining) = 0;
    virtual void Taking(int number, int total) = 0;
    // About ten times a second while a VBoxManage command runs.
    virtual void StillWorking() = 0;
    virtual void Taken(int number, int total, const std::string& uuid) = 0;
    virtual void Deleting(int number, const std::string& uuid) = 0;
    virtual void Deleted(int number) = 0;
    // A stop was asked for while VirtualBox takes or removes a snapshot of the series: the series
    // ends once that is done. Called at most once.
    virtual void StopRequested() = 0;
    // The failure that ends the series, before its Finished.
    virtual void Failed(const OperationFailure& failure) = 0;
    virtual void Finished(const SeriesPlan& plan, const SeriesOutcome& outcome) = 0;
};

// A request to stop between snapshots (a signal, say). A take that has started is finished and
// judged first.
class Cancellation {
public:
    virtual ~Cancellation() = default;
    virtual bool Requested() const = 0;
    // Waits until `deadline` or a request; true when a request came first.
    virtual bool WaitUntil(std::chrono::steady_clock::time_point deadline) = 0;
};

// Runs the series: refuses to start when it would pass VirtualBox's nesting limit, then takes
// the snapshots, the interval running from the end of one take to the start of the next, and
// deletes the series' old snapshots as `keepNewest` says. A failed take or delete ends it.
SeriesOutcome RunSeries(const SeriesPlan& plan, SnapshotOperations& operations,
                        SeriesObserver& observer, Cancellation& cancellation);

// Why a series does not start at `startDepth`: how many nested snapshots the machine holds, how
// many more VirtualBox allows, and what lets a longer series run.
std::string DepthLimitText(int startDepth, const SeriesPlan& plan);

} // namespace Tarnwick::Cli
