/*
 * Converts between the program's narrow text and wide Windows paths, and reports the id Windows
 * gives the current process.
 */
#include "schedule/SchedulePlatform.h"
#include "support/StringUtils.h"
#include "support/WindowsText.h"

#include <windows.h>

namespace Tarnwick::Schedule::Platform {

long CurrentProcessId() {
    return static_cast<long>(::GetCurrentProcessId());
}

PathString PathFromText(const std::string& text) {
    return NarrowToWide(text);
}

std::string PathToText(const PathString& path) {
    return WideToNarrow(path);
}

} // namespace Tarnwick::Schedule::Platform
