/*
 * Finds the running program through the /proc/self/exe link, so a failed read of that link gives
 * none; otherwise it returns the program itself or its sibling.
 */
#include "schedule/ProgramPath.h"

#include <filesystem>
#include <system_error>

namespace Tarnwick::Schedule {

std::optional<PathString> CommandLineProgramPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    if (self.filename() == "tarnwick-cli")
        return self.string();
    return (self.parent_path() / "tarnwick-cli").string();
}

} // namespace Tarnwick::Schedule
