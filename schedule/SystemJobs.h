#pragma once

#include "schedule/Calendar.h"
#include "support/PathString.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tarnwick::Schedule {

// A failure of the system's scheduler, in words for the user: what failed and what to do.
struct JobFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the system's job of one schedule is. It runs only `<program> schedule run <id>`: no
// machine name, tier or other text of the user's reaches a unit or a task.
struct JobSpec {
    std::string id; // a schedule id: 8 lower-case hex digits
    Calendar when;
    PathString program; // tarnwick-cli's absolute path
    // How long one run may take before the system ends it.
    std::chrono::seconds timeLimit{3600};
};

// A job of Tarnwick's that the system holds.
struct InstalledJob {
    std::string id;
    // The system will run it (the timer is enabled; the task is enabled).
    bool enabled = false;
};

// The system's scheduler: systemd user timers on Linux, the Task Scheduler on Windows.
class SystemJobs {
public:
    virtual ~SystemJobs() = default;
    // Writes and enables the job, replacing one with the same id. On failure nothing of the new
    // job is left behind and JobFailure is thrown.
    virtual void Install(const JobSpec& job) = 0;
    // Ends and removes the job; one that does not exist is no failure. Throws JobFailure.
    virtual void Remove(const std::string& id) = 0;
    // Tarnwick's jobs the system holds, whether or not a schedule records them. Throws
    // JobFailure.
    virtual std::vector<InstalledJob> Installed() = 0;
    // Where the jobs live, for messages ("~/.config/systemd/user", "\Tarnwick").
    virtual std::string Location() const = 0;
};

// The system's own scheduler.
std::unique_ptr<SystemJobs> MakeSystemJobs();

} // namespace Tarnwick::Schedule
