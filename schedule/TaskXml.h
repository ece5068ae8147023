#pragma once

#include "schedule/SystemJobs.h"

#include <ctime>
#include <string>
#include <string_view>

namespace Tarnwick::Schedule {

// The Task Scheduler's folder that holds Tarnwick's tasks; each task is named by its schedule's
// id.
inline constexpr std::string_view TaskFolderPath = "\\Tarnwick";

// The Task Scheduler's definition (schema 1.2, UTF-8) of the task that runs
// `"<program>" schedule run <id>` when `job.when` says. `programUtf8` is `job.program` in UTF-8
// (on Windows the caller converts it from UTF-16; `job.program` itself is not read). The
// trigger starts at the calendar's first time after `now`.
// Throws JobFailure, naming what to do, for what a task cannot carry faithfully: an id that is
// not 8 lower-case hex digits, a path that is empty or holds '%', '"' or a character XML 1.0
// cannot hold, a time limit shorter than a second.
std::string TaskDefinitionXml(const JobSpec& job, std::string_view programUtf8, std::time_t now);

} // namespace Tarnwick::Schedule
