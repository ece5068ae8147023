/*
 * Asks Windows for the running program's path, with tarnwick-cli.exe matched case-insensitively. A
 * length equal to the buffer's size means the path was cut off, so it is refused.
 */
#include "schedule/ProgramPath.h"

#include <filesystem>
#include <windows.h>

namespace Tarnwick::Schedule {

std::optional<PathString> CommandLineProgramPath() {
    std::wstring self(32768, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0 || length >= self.size())
        return std::nullopt;
    self.resize(length);
    const std::filesystem::path program(self);
    if (_wcsicmp(program.filename().c_str(), L"tarnwick-cli.exe") == 0)
        return self;
    return (program.parent_path() / L"tarnwick-cli.exe").wstring();
}

} // namespace Tarnwick::Schedule
