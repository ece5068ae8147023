/*
 * On POSIX a path is narrow text already, so both conversions return their input unchanged.
 */
#include "schedule/SchedulePlatform.h"

#include <unistd.h>

namespace Tarnwick::Schedule::Platform {

long CurrentProcessId() {
    return static_cast<long>(::getpid());
}

PathString PathFromText(const std::string& text) {
    return text;
}

std::string PathToText(const PathString& path) {
    return path;
}

} // namespace Tarnwick::Schedule::Platform
