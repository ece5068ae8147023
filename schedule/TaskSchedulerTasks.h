#pragma once

// The Task Scheduler's own record of Tarnwick's tasks, as the system holds it (for tests and
// diagnostics). Only the Windows build defines it.

#include <string>

namespace Tarnwick::Schedule {

// The definition the Task Scheduler holds for the task of schedule `id` (in the folder
// TaskFolderPath), as UTF-8 XML. Throws JobFailure when there is no such task or it cannot be
// read.
std::string RegisteredTaskXml(const std::string& id);

} // namespace Tarnwick::Schedule
