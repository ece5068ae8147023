#pragma once

#include "support/PathString.h"

#include <string>

// What the schedules' layer asks of the system beyond files: one implementation per platform.
namespace Tarnwick::Schedule::Platform {

long CurrentProcessId();
// Narrow text (UTF-8 on POSIX, the ANSI code page on Windows, as the program's text is) as a
// file-system name, and back.
PathString PathFromText(const std::string& text);
std::string PathToText(const PathString& path);

} // namespace Tarnwick::Schedule::Platform
