#include "cli/Series.h"

#include "support/Version.h"
#include "vm/BusyMachine.h"
#include "vm/SeriesSnapshots.h"
#include "vm/SnapshotDepthLimit.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <deque>
#include <functional>
#include <future>
#include <utility>

namespace Tarnwick::Cli {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Runs one VBoxManage command on a thread of its own while the observer is kept alive, so a
// terminal can show that work goes on, calling `onTick` as often. OperationFailure travels back
// unchanged.
template <class Operation, class Tick>
auto RunWhileWorking(Operation operation, SeriesObserver& observer, Tick onTick) {
    auto running = std::async(std::launch::async, std::move(operation));
    while (running.wait_for(100ms) != std::future_status::ready) {
        observer.StillWorking();
        onTick();
    }
    return running.get();
}

// Tells the observer, once, of a stop asked for while a command of the series runs: the user
// learns that the first Ctrl+C was heard and the series ends when VirtualBox is done.
class StopNotice {
public:
    StopNotice(SeriesObserver& seriesObserver, const Cancellation& seriesCancellation)
        : observer(seriesObserver), cancellation(seriesCancellation) {}
    void operator()() {
        if (!given && cancellation.Requested()) {
            given = true;
            observer.StopRequested();
        }
    }

private:
    SeriesObserver& observer;
    const Cancellation& cancellation;
    bool given = false;
};

// Waits for the next snapshot's deadline, telling the observer the seconds left; true when a
// cancellation came first.
bool CountDown(Clock::time_point deadline, int taken, int total, SeriesObserver& observer,
               Cancellation& cancellation) {
    while (true) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return cancellation.Requested();
        // Whole seconds left, rounded up: "00:00:01" until the very end.
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(left);
        observer.CountingDown(taken, total, seconds);
        const auto nextTick = deadline - (seconds - 1s);
        if (cancellation.WaitUntil(std::min(nextTick, deadline)))
            return true;
    }
}

// A cancellation that came while waiting to try a busy machine again.
struct CancelledWhileBusy {};

// Runs `operation` (with RunWhileWorking and its `onTick`) and tries it again while it finds the
// machine busy, as the plan allows, the waits never ending after `latest` (the next snapshot's
// time, when there is one). A machine still busy then gives up with the first failure's text.
template <class Operation, class Tick>
auto RunTryingBusyAgain(Operation operation, const SeriesPlan& plan,
                        std::optional<Clock::time_point> latest, SeriesObserver& observer,
                        Cancellation& cancellation, Tick onTick) {
    std::optional<OperationFailure> first;
    for (int retry = 0;; ++retry) {
        try {
            return RunWhileWorking(operation, observer, onTick);
        } catch (const OperationFailure& failure) {
            // Another failure (a time-out after a busy try, say) speaks for itself.
            if (!plan.retryBusy || !Vm::IsMachineBusyFailure(failure.text))
                throw;
            if (!first)
                first = failure;
            const Clock::time_point now = Clock::now();
            const auto next = Vm::NextBusyRetry(
                retry,
                latest ? std::optional(
                             std::chrono::duration_cast<std::chrono::milliseconds>(*latest - now))
                       : std::nullopt,
                plan.busyWaitUnit);
            if (!next)
                throw *first;
            observer.RetryingBusy(next->statusText);
            if (cancellation.WaitUntil(now + next->wait))
                throw CancelledWhileBusy{};
        }
    }
}

Vm::TakeManner MannerOf(const SeriesPlan& plan, int position, std::time_t seriesStart) {
    Vm::TakeManner manner;
    manner.live = plan.live;
    if (plan.description == SeriesPlan::Description::Series)
        manner.description =
            Vm::SeriesSnapshotDescription(CurrentAppVersionText, position, plan.count, seriesStart,
                                          static_cast<std::int32_t>(plan.interval.count()));
    else if (plan.description == SeriesPlan::Description::Given)
        manner.description = plan.givenDescription;
    else if (plan.description == SeriesPlan::Description::Made)
        manner.description = plan.makeDescription();
    return manner;
}

} // namespace

SeriesOutcome RunSeries(const SeriesPlan& plan, SnapshotOperations& operations,
                        SeriesObserver& observer, Cancellation& cancellation) {
    SeriesOutcome outcome;
    try {
        // Before the series starts a stop needs no notice: it ends the series at once.
        const Vm::SnapshotTree tree =
            RunWhileWorking([&operations] { return operations.Snapshots(); }, observer, [] {});
        outcome.startDepth = tree.CurrentDepth();
        if (plan.continueNumbering)
            outcome.firstNumber = Vm::NextFreeSnapshotNumber(tree, plan.prefix);
        outcome.firstNumber = std::max(outcome.firstNumber, plan.firstNumberAtLeast);
    } catch (const OperationFailure& failure) {
        outcome.end = SeriesEnd::Failed;
        outcome.failure = failure;
        observer.Failed(failure);
        observer.Finished(plan, outcome);
        return outcome;
    }
    if (Vm::SeriesWouldPassDepthLimit(outcome.startDepth, plan.count, plan.keepNewest)) {
        outcome.end = SeriesEnd::WouldPassDepthLimit;
        observer.Finished(plan, outcome);
        return outcome;
    }
    outcome.started = true;
    observer.Started(plan, outcome.startDepth, outcome.firstNumber);
    StopNotice stopNotice(observer, cancellation);
    const std::time_t seriesStart = std::time(nullptr);

    std::deque<std::pair<int, std::string>> kept; // the series' snapshots still on the machine
    Clock::time_point deadline = Clock::now() + (plan.delayFirst ? plan.interval : 0s);
    while (outcome.taken < plan.count) {
        if (CountDown(deadline, outcome.taken, plan.count, observer, cancellation)) {
            outcome.end = SeriesEnd::Cancelled;
            break;
        }
        const int position = outcome.taken + 1;
        const bool last = position == plan.count;
        observer.Taking(position, plan.count);
        try {
            const Vm::TakeManner manner = MannerOf(plan, position, seriesStart);
            const int number = outcome.firstNumber + position - 1;
            // The percentage arrives on the thread that reads VBoxManage; the observer hears it
            // on this one, with the ticks.
            std::atomic<int> percent{-1};
            int percentTold = -1;
            const auto tick = [&] {
                stopNotice();
                const int now = percent.load();
                if (now != percentTold && now >= 0)
                    observer.TakeProgress(now);
                percentTold = now;
            };
            const std::string uuid = RunTryingBusyAgain(
                [&operations, number, &manner, &percent] {
                    percent = -1; // a busy machine's take starts again
                    return operations.Take(number, manner, [&percent](int p) { percent = p; });
                },
                plan, last ? std::nullopt : std::optional(Clock::now() + plan.interval), observer,
                cancellation, tick);
            ++outcome.taken;
            deadline = Clock::now() + plan.interval;
            observer.Taken(position, plan.count, uuid);
            kept.emplace_back(position, uuid);
            if (cancellation.Requested()) {
                outcome.end = SeriesEnd::Cancelled;
                break;
            }
            while (plan.keepNewest && static_cast<int>(kept.size()) > *plan.keepNewest) {
                const auto [oldNumber, oldUuid] = kept.front();
                observer.Deleting(oldNumber, oldUuid);
                RunTryingBusyAgain([&operations, uuid = oldUuid] { operations.Delete(uuid); }, plan,
                                   last ? std::nullopt : std::optional(deadline), observer,
                                   cancellation, std::ref(stopNotice));
                kept.pop_front();
                observer.Deleted(oldNumber);
            }
        } catch (const OperationFailure& failure) {
            outcome.end = SeriesEnd::Failed;
            outcome.failure = failure;
            observer.Failed(failure);
            break;
        } catch (const CancelledWhileBusy&) {
            outcome.end = SeriesEnd::Cancelled;
            break;
        }
    }
    observer.Finished(plan, outcome);
    return outcome;
}

std::string DepthLimitText(int startDepth, const SeriesPlan& plan) {
    return "the machine holds " + std::to_string(startDepth) +
           " nested snapshots and VirtualBox allows " +
           std::to_string(Vm::SnapshotsLeftBeforeDepthLimit(startDepth)) + " more (" +
           std::to_string(Vm::MaxSnapshotDepth) + " in all), so a series of " +
           std::to_string(plan.count) +
           " cannot finish. Keep only the newest snapshots of the series (--keep K, or \"Keep "
           "only the newest\" in Tarnwick's settings) or delete older snapshots to run a longer "
           "series.";
}

} // namespace Tarnwick::Cli
