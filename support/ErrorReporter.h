#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace Tarnwick {

// Error IDs that are not tied to one guarded operation.
inline constexpr std::int32_t ErrorIdWorkerFailure = 56;
inline constexpr std::int32_t ErrorIdMachineListNotPlaced = 57;
inline constexpr std::int32_t ErrorIdWorkersStillRunning = 58;

// Shows one error (dialogue while the main window exists, "Error occurred." on standard output
// otherwise) and appends an entry to Error.log. Never throws; always returns false so that a
// failing operation can end with `return ReportError(...)`.
bool ReportError(std::int32_t errorId, std::string message) noexcept;

// How the main window shows an error: version, ID and message; returns when the dialogue has
// closed and throws when the document could not show it. Installed by the app layer.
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
