#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace Tarnwick {

// Shows one error (through the installed presenter, "Error occurred." on standard output when
// there is none or it fails) and appends an entry to Error.log. Never throws; always returns false
// so that a failing operation can end with `return ReportError(...)`.
bool ReportError(std::int32_t errorId, const std::string& message) noexcept;

// How a window shows an error: version, ID and message; returns when the dialogue has closed and
// throws when it could not be shown. The application installs one while its main window runs
// and removes it when the window has gone; nothing else tells the reporter about windows.
using ErrorPresenter = std::function<void(const std::string& appVersion, std::int32_t errorId,
                                          const std::string& message)>;
void SetErrorPresenter(ErrorPresenter presenter);

// One log entry exactly as it is appended to Error.log (line breaks as "\n"; the file is opened
// in text mode).
std::string FormatErrorLogEntry(std::time_t when, const std::string& appVersion,
                                std::int32_t errorId, const std::string& message);

// The entry's date line, "Wednesday 16 December 2026 07:08:50 UTC\n", in the classic "C" locale.
std::string FormatErrorLogDateLine(std::time_t when);

} // namespace Tarnwick
