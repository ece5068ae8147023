#include "cli/ScheduleCommands.h"

#include "cli/CommandSupport.h"
#include "cli/DryRun.h"
#include "cli/ExitCodes.h"
#include "cli/Json.h"
#include "cli/Progress.h"
#include "cli/SignalCancellation.h"
#include "cli/Terminal.h"
#include "cli/VBoxManageOperations.h"
#include "schedule/Ownership.h"
#include "schedule/ProgramPath.h"
#include "schedule/SchedulesFile.h"
#include "schedule/SystemJobs.h"
#include "support/ErrorIds.h"
#include "support/ErrorReporter.h"
#include "support/LocalTime.h"
#include "support/Version.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace Tarnwick::Cli {
namespace {

using Schedule::Calendar;
using ScheduleRecord = Schedule::Schedule;

// The calendar the options name, or none after saying what is wrong.
std::optional<Calendar> CalendarOf(const ScheduleAddOptions& options) {
    Calendar when;
    when.utc = options.utc;
    if (options.every) {
        const std::optional<int> hours = Schedule::ParseEveryHours(*options.every);
        if (!hours) {
            Complain("--every " + *options.every +
                     ": give hours that divide a day (1, 2, 3, 4, 6, 8, 12 or 24)");
            return std::nullopt;
        }
        when.kind = Calendar::Kind::EveryHours;
        when.everyHours = *hours;
        return when;
    }
    std::string time;
    if (options.daily) {
        when.kind = Calendar::Kind::Daily;
        time = *options.daily;
    } else if (options.weekly) {
        when.kind = Calendar::Kind::Weekly;
        const std::optional<Schedule::Weekday> day =
            Schedule::ParseWeekday(options.weekly->front());
        if (!day) {
            Complain("--weekly " + options.weekly->front() +
                     ": give a day of the week (mon, tue, wed, thu, fri, sat or sun)");
            return std::nullopt;
        }
        when.day = *day;
        time = options.weekly->back();
    } else {
        Complain("say when: --every HOURS, --daily HH:MM or --weekly DAY HH:MM");
        return std::nullopt;
    }
    const auto at = Schedule::ParseTimeOfDay(time);
    if (!at) {
        Complain(time + ": give the time as HH:MM on a 24-hour clock (02:30, 21:00)");
        return std::nullopt;
    }
    when.hour = at->first;
    when.minute = at->second;
    return when;
}

std::string DefaultTier(const Calendar& when) {
    switch (when.kind) {
    case Calendar::Kind::EveryHours:
        return "hourly";
    case Calendar::Kind::Daily:
        return "daily";
    case Calendar::Kind::Weekly:
        return "weekly";
    }
    return "daily";
}

int DefaultKeep(const Calendar& when) {
    switch (when.kind) {
    case Calendar::Kind::EveryHours:
        return 24;
    case Calendar::Kind::Daily:
        return 7;
    case Calendar::Kind::Weekly:
        return 4;
    }
    return 7;
}

// The lock wait a job's run uses: the command's own default.
constexpr int ScheduledLockWaitSeconds = DefaultLockWaitSeconds;

std::string JobStateText(const std::optional<std::vector<Schedule::InstalledJob>>& jobs,
                         const std::string& id) {
    if (!jobs)
        return "unknown";
    for (const Schedule::InstalledJob& job : *jobs)
        if (job.id == id)
            return job.enabled ? "enabled" : "disabled";
    return "missing";
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

std::string NextRunText(const Calendar& when) {
    const std::vector<std::time_t> next = Schedule::NextRuns(when, std::time(nullptr), 1);
    return next.empty() ? "none" : IsoLocalTime(next.front());
}

// The system's jobs of Tarnwick, or none after a note (the list goes on without them).
std::optional<std::vector<Schedule::InstalledJob>> InstalledJobs(Schedule::SystemJobs& jobs) {
    try {
        return jobs.Installed();
    } catch (const Schedule::JobFailure& failure) {
        Complain("the system's jobs cannot be listed: " + std::string(failure.what()));
        return std::nullopt;
    }
}

} // namespace

int RunScheduleAdd(const ScheduleAddOptions& options) {
    const std::optional<Calendar> when = CalendarOf(options);
    if (!when)
        return BadUsage;
    ScheduleRecord schedule;
    schedule.when = *when;
    schedule.tier = options.tier.value_or(DefaultTier(*when));
    if (!Schedule::IsTierLabel(schedule.tier)) {
        Complain("--tier " + schedule.tier +
                 ": give 1 to 32 letters, digits, \"-\" or \"_\" (it begins the snapshots' names)");
        return BadUsage;
    }
    schedule.keep = options.keep.value_or(DefaultKeep(*when));
    schedule.count = options.count;
    schedule.intervalSeconds = options.intervalSeconds;
    const std::unique_ptr<AppConfig::AppConfig> settings =
        ReadSettings(options.vboxPath && options.timeoutSeconds);
    if (!settings)
        return BadUsage;
    // The job runs from another folder: the VirtualBox folder is kept absolute.
    std::error_code ignored;
    schedule.vboxPath =
        std::filesystem::absolute(options.vboxPath.value_or(settings->GetVboxPath()), ignored)
            .string();
    schedule.timeoutSeconds = options.timeoutSeconds.value_or(settings->GetSnapsTimeout());
    if (!HasVBoxManage(schedule.vboxPath))
        return BadUsage;
    const std::optional<Vm::MachineList> machines =
        ListMachinesReported(schedule.vboxPath, schedule.timeoutSeconds);
    if (!machines)
        return OperationFailed;
    const std::optional<Vm::MachineIdentity> machine = Vm::FindMachine(*machines, options.vmName);
    if (!machine) {
        Complain("VirtualBox knows no machine named \"" + options.vmName +
                 "\" (tarnwick-cli list-vms lists those it knows)");
        return BadUsage;
    }
    schedule.vmName = machine->name;
    schedule.vmUuid = machine->uuid;
    const std::optional<PathString> program = Schedule::CommandLineProgramPath();
    if (!program) {
        ReportError(ErrorId::ScheduleFailed,
                    "The schedule was not made.\n\nThe system does not say where tarnwick-cli "
                    "lies, and its job must name it.");
        return OperationFailed;
    }

    // The record first, so that the job never runs a schedule that does not exist; a job that
    // cannot be made takes its record away again.
    std::optional<std::string> refusal;
    const std::optional<std::string> unwritten =
        Schedule::UpdateSchedules([&](std::vector<ScheduleRecord>& schedules) {
            for (const ScheduleRecord& other : schedules) {
                if (other.vmUuid == schedule.vmUuid && other.tier == schedule.tier) {
                    refusal = "the machine \"" + schedule.vmName + "\" has a " + schedule.tier +
                              " schedule already (" + other.id + "); give this one another --tier";
                    return false;
                }
            }
            schedule.id = Schedule::NewScheduleId(schedules);
            schedule.created = std::time(nullptr);
            schedules.push_back(schedule);
            return true;
        });
    if (refusal) {
        Complain(*refusal);
        return BadUsage;
    }
    if (unwritten) {
        ReportError(ErrorId::ScheduleFailed, "The schedule was not made.\n\n" + *unwritten);
        return OperationFailed;
    }
    try {
        Schedule::MakeSystemJobs()->Install(
            {schedule.id, schedule.when, *program,
             Schedule::RunTimeLimit(schedule, ScheduledLockWaitSeconds)});
    } catch (const Schedule::JobFailure& failure) {
        const std::optional<std::string> kept =
            Schedule::UpdateSchedules([&](std::vector<ScheduleRecord>& schedules) {
                std::erase_if(schedules,
                              [&](const ScheduleRecord& s) { return s.id == schedule.id; });
                return true;
            });
        ReportError(ErrorId::ScheduleFailed,
                    "The schedule was not made: the system's scheduler refused its job.\n\n" +
                        std::string(failure.what()) +
                        (kept ? "\n\nIts record stays in the schedules file: " + *kept : ""));
        return OperationFailed;
    }
    std::printf("%s\n", schedule.id.c_str());
    for (const std::time_t next : Schedule::NextRuns(schedule.when, std::time(nullptr), 3))
        std::printf("%s\n", IsoLocalTime(next).c_str());
    std::fflush(stdout);
    if (const std::optional<std::string> warning =
            Schedule::DaylightSavingWarning(schedule.when, std::time(nullptr)))
        Complain("warning: " + *warning);
    return AllTaken;
}

int RunScheduleList(const ScheduleListOptions& options) {
    const Schedule::SchedulesRead read = Schedule::ReadSchedules();
    if (read.damage) {
        Complain(*read.damage);
        return BadUsage;
    }
    const std::unique_ptr<Schedule::SystemJobs> system = Schedule::MakeSystemJobs();
    const std::optional<std::vector<Schedule::InstalledJob>> jobs = InstalledJobs(*system);
    std::vector<std::string> orphans;
    for (const Schedule::InstalledJob& job : jobs.value_or(std::vector<Schedule::InstalledJob>{}))
        if (std::none_of(read.schedules.begin(), read.schedules.end(),
                         [&](const ScheduleRecord& s) { return s.id == job.id; }))
            orphans.push_back(job.id);
    if (options.json) {
        std::string json = "{\"file\":" + JsonString(Schedule::SchedulesFilePathText()) +
                           ",\"jobs\":" + JsonString(system->Location()) + ",\"schedules\":[";
        for (std::size_t at = 0; at < read.schedules.size(); ++at) {
            const ScheduleRecord& s = read.schedules[at];
            json += std::string(at ? "," : "") + "{\"id\":" + JsonString(s.id) +
                    ",\"vm\":" + JsonString(s.vmName) + ",\"vmUuid\":" + JsonString(s.vmUuid) +
                    ",\"when\":" + JsonString(Schedule::DescribeCalendar(s.when)) +
                    ",\"tier\":" + JsonString(s.tier) + ",\"keep\":" + std::to_string(s.keep) +
                    ",\"count\":" + std::to_string(s.count) +
                    ",\"interval\":" + std::to_string(s.intervalSeconds) +
                    ",\"nextRun\":" + JsonString(NextRunText(s.when)) + ",\"lastRun\":";
            if (s.last)
                json += "{\"started\":" + JsonString(IsoLocalTime(s.last->started)) +
                        ",\"ended\":" + JsonString(IsoLocalTime(s.last->ended)) +
                        ",\"exitCode\":" + std::to_string(s.last->exitCode) +
                        ",\"result\":" + JsonString(s.last->result) + "}";
            else
                json += "null";
            json += ",\"job\":" + JsonString(JobStateText(jobs, s.id)) + "}";
        }
        json += "],\"orphanJobs\":[";
        for (std::size_t at = 0; at < orphans.size(); ++at)
            json += std::string(at ? "," : "") + JsonString(orphans[at]);
        std::printf("%s]}\n", json.c_str());
        return AllTaken;
    }
    if (read.schedules.empty() && orphans.empty())
        std::printf("No schedules (tarnwick-cli schedule add makes one).\n");
    for (const ScheduleRecord& s : read.schedules) {
        std::printf("%s  %s  %s, tier %s, keeps %d, %d snapshot%s a run\n", s.id.c_str(),
                    s.vmName.c_str(), Schedule::DescribeCalendar(s.when).c_str(), s.tier.c_str(),
                    s.keep, s.count, s.count == 1 ? "" : "s");
        const std::string last =
            s.last ? IsoLocalTime(s.last->started) + " " +
                         (s.last->exitCode == 0
                              ? "succeeded"
                              : "failed (exit " + std::to_string(s.last->exitCode) + ")") +
                         ": " + s.last->result
                   : "none yet";
        const std::string job = JobStateText(jobs, s.id);
        std::printf("    next run %s; last run %s; job %s%s\n", NextRunText(s.when).c_str(),
                    last.c_str(), job.c_str(),
                    job == "missing" ? " (remove the schedule and add it again)" : "");
    }
    for (const std::string& id : orphans)
        std::printf("%s  orphan job in %s: no schedule records it (tarnwick-cli schedule remove "
                    "%s ends it)\n",
                    id.c_str(), system->Location().c_str(), id.c_str());
    return AllTaken;
}

int RunScheduleRemove(const ScheduleRemoveOptions& options) {
    if (!Schedule::IsScheduleId(options.id)) {
        Complain("\"" + options.id +
                 "\" is no schedule id (8 hex digits; tarnwick-cli schedule "
                 "list shows them)");
        return BadUsage;
    }
    const Schedule::SchedulesRead read = Schedule::ReadSchedules();
    if (read.damage) {
        Complain(*read.damage);
        return BadUsage;
    }
    const bool recorded = std::any_of(read.schedules.begin(), read.schedules.end(),
                                      [&](const ScheduleRecord& s) { return s.id == options.id; });
    const std::unique_ptr<Schedule::SystemJobs> system = Schedule::MakeSystemJobs();
    const std::optional<std::vector<Schedule::InstalledJob>> jobs = InstalledJobs(*system);
    const bool installed = jobs && JobStateText(jobs, options.id) != "missing";
    if (!recorded && jobs && !installed) {
        Complain("there is no schedule " + options.id);
        return BadUsage;
    }
    // The job first: a record without a job is shown as such and can be removed again, a job
    // without a record would run a schedule that is gone.
    try {
        system->Remove(options.id);
    } catch (const Schedule::JobFailure& failure) {
        ReportError(ErrorId::ScheduleFailed, "The schedule " + options.id +
                                                 " was not removed: its job could not be "
                                                 "ended.\n\n" +
                                                 failure.what());
        return OperationFailed;
    }
    if (const std::optional<std::string> unwritten =
            Schedule::UpdateSchedules([&](std::vector<ScheduleRecord>& schedules) {
                return std::erase_if(schedules, [&](const ScheduleRecord& s) {
                           return s.id == options.id;
                       }) > 0;
            })) {
        ReportError(ErrorId::ScheduleFailed, "The job of the schedule " + options.id +
                                                 " was ended, but its record stays.\n\n" +
                                                 *unwritten);
        return OperationFailed;
    }
    std::printf("Removed the schedule %s; the snapshots it took stay.\n", options.id.c_str());
    return AllTaken;
}

int RunScheduleRun(const ScheduleRunOptions& options) {
    const Schedule::SchedulesRead read = Schedule::ReadSchedules();
    if (read.damage) {
        ReportError(ErrorId::ScheduleFailed,
                    "The schedule " + options.id + " did not run.\n\n" + *read.damage);
        return BadUsage;
    }
    const auto found = std::find_if(read.schedules.begin(), read.schedules.end(),
                                    [&](const ScheduleRecord& s) { return s.id == options.id; });
    if (found == read.schedules.end()) {
        ReportError(ErrorId::ScheduleFailed,
                    "The schedule " + options.id + " did not run.\n\nThe schedules file \"" +
                        Schedule::SchedulesFilePathText() +
                        "\" does not record it (tarnwick-cli schedule remove " + options.id +
                        " ends a job left without one).");
        return BadUsage;
    }
    const ScheduleRecord& schedule = *found;
    const std::time_t started = std::time(nullptr);
    // What the run leaves in the record, whatever the way it ends.
    const auto record = [&](int exitCode, const std::string& result, int lastNumber) {
        if (const std::optional<std::string> unwritten =
                Schedule::UpdateSchedules([&](std::vector<ScheduleRecord>& schedules) {
                    for (ScheduleRecord& s : schedules) {
                        if (s.id != schedule.id)
                            continue;
                        s.lastNumber = std::max(s.lastNumber, lastNumber);
                        s.last = Schedule::LastRun{started, std::time(nullptr), exitCode, result};
                        return true;
                    }
                    return false; // removed meanwhile
                }))
            ReportError(ErrorId::ScheduleFailed,
                        "The run of the schedule " + schedule.id + " ended (" + result +
                            ") but its record could not be kept.\n\n" + *unwritten);
        return exitCode;
    };

    // A dry run leaves no record; a real one says why it took nothing.
    if (!HasVBoxManage(schedule.vboxPath))
        return options.dryRun ? BadUsage
                              : record(BadUsage,
                                       "nothing taken: there is no VBoxManage in \"" +
                                           schedule.vboxPath + "\"",
                                       0);

    SeriesPlan plan;
    plan.count = schedule.count;
    plan.interval = std::chrono::seconds(schedule.intervalSeconds);
    plan.prefix = schedule.Prefix();
    plan.continueNumbering = true;
    plan.firstNumberAtLeast = schedule.lastNumber + 1;
    plan.description = SeriesPlan::Description::Made;
    plan.makeDescription = [&schedule] {
        return Schedule::ScheduledSnapshotDescription(schedule, CurrentAppVersionText,
                                                      std::time(nullptr));
    };
    if (options.busyWaitUnitMs)
        plan.busyWaitUnit = std::chrono::milliseconds(*options.busyWaitUnitMs);
    // By UUID: a machine renamed since keeps its schedule.
    VBoxManageOperations operations(schedule.vboxPath, schedule.vmUuid, plan.prefix,
                                    schedule.timeoutSeconds);
    if (options.dryRun) {
        try {
            const Vm::SnapshotTree tree = OffMainThread([&] { return operations.Snapshots(); });
            return PrintScheduleRunDryRun(stdout, plan, tree,
                                          Schedule::OwnSnapshots(tree, schedule), schedule.keep,
                                          std::time(nullptr))
                       ? AllTaken
                       : WouldPassDepthLimit;
        } catch (const OperationFailure& failure) {
            ReportError(failure.errorId, failure.text);
            return OperationFailed;
        }
    }

    SignalCancellation cancellation;
    const std::optional<Schedule::MachineLock> lock =
        LockMachine({schedule.vmName, schedule.vmUuid}, "the scheduled run of " + schedule.id,
                    options.lockWaitSeconds, cancellation);
    if (!lock) {
        if (cancellation.Requested())
            return record(cancellation.ExitCode(), "stopped before it began", 0);
        return record(MachineLocked, "another run held the machine; nothing was taken", 0);
    }
    const std::unique_ptr<SeriesObserver> progress =
        MakeProgress(stdout, IsTerminal(stdout), schedule.vmName, plan.prefix);
    const SeriesOutcome outcome = RunSeries(plan, operations, *progress, cancellation);
    const int lastNumber = outcome.taken > 0 ? outcome.firstNumber + outcome.taken - 1 : 0;
    std::string result = std::to_string(outcome.taken) + " taken";

    // Retention: only this schedule's own snapshots, oldest first, once the run has added to
    // them. One VirtualBox refuses to delete stays and is tried again by the next run.
    int deleted = 0;
    std::vector<std::string> kept;
    if (outcome.taken > 0 && outcome.end != SeriesEnd::Cancelled) {
        try {
            const Vm::SnapshotTree tree = OffMainThread([&] { return operations.Snapshots(); });
            for (const Schedule::OwnSnapshot& old : Schedule::SnapshotsBeyondKeep(
                     Schedule::OwnSnapshots(tree, schedule), schedule.keep)) {
                std::printf("Deleting %s {%s}, the schedule keeps its newest %d\n",
                            old.name.c_str(), old.uuid.c_str(), schedule.keep);
                std::fflush(stdout);
                try {
                    OffMainThread([&] { operations.Delete(old.uuid); });
                    ++deleted;
                } catch (const OperationFailure& failure) {
                    kept.push_back(old.name);
                    ReportError(failure.errorId,
                                "The schedule's old snapshot " + old.name +
                                    " could not be deleted; it stays, and the next run tries "
                                    "again.\n\n" +
                                    failure.text);
                }
            }
        } catch (const OperationFailure& failure) {
            kept.push_back("(the list after the run failed)");
            ReportError(failure.errorId, failure.text);
        }
    }
    if (deleted > 0)
        result += ", " + std::to_string(deleted) + " deleted";
    if (!kept.empty())
        result += "; could not delete " + std::to_string(kept.size()) + " (" + kept.front() +
                  (kept.size() > 1 ? ", ..." : "") + ")";

    switch (outcome.end) {
    case SeriesEnd::Completed:
        return record(kept.empty() ? AllTaken : OperationFailed, result, lastNumber);
    case SeriesEnd::Cancelled:
        return record(cancellation.ExitCode() != 0 ? cancellation.ExitCode() : Interrupted,
                      result + "; stopped", lastNumber);
    case SeriesEnd::Failed:
        return record(OperationFailed,
                      result + "; failed: " +
                          (outcome.failure ? FirstLine(outcome.failure->text) : "unknown"),
                      lastNumber);
    case SeriesEnd::WouldPassDepthLimit:
        Complain(DepthLimitText(outcome.startDepth, plan));
        return record(WouldPassDepthLimit, "nothing taken: VirtualBox's limit of nested snapshots",
                      lastNumber);
    }
    return record(OperationFailed, result, lastNumber);
}

} // namespace Tarnwick::Cli
