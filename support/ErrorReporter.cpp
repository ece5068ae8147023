#include "support/ErrorReporter.h"

#include "support/AppDataPath.h"
#include "support/AppPaths.h"
#include "support/Guarded.h"
#include "support/ReplaceableSlot.h"
#include "support/StringUtils.h"
#include "support/Version.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>
#include <utility>

namespace Tarnwick {
namespace {

ReplaceableSlot<ErrorPresenter> presenter;

void PrintErrorOccurred() {
    std::fputs("Error occurred.", stdout);
    std::fflush(stdout);
}

// Shows the error through the window that presents errors, while there is one. When it cannot
// show it (the document failed, the engine stopped), the error must not vanish: it is announced
// on standard output and still logged.
void ShowError(const std::string& appVersion, std::int32_t errorId, const std::string& message) {
    if (ErrorPresenter show = presenter.Get()) {
        try {
            show(appVersion, errorId, message);
        } catch (...) {
            PrintErrorOccurred();
        }
        return;
    }
    PrintErrorOccurred();
}

void AppendToErrorLog(const std::string& entry) {
    PathString path;
    if (!GetAppDataPath(path, true, true))
        Raise("Could not get error log file path.");
    path += ErrorLogFileName;
    std::ofstream log(std::filesystem::path(path), std::ios::out | std::ios::app);
    if (!log.is_open())
        Raise("Could not open log file.");
    log << entry;
}

} // namespace

std::string FrameErrorMessage(std::string_view qualifiedName, const std::string* detail) {
    std::string message = "Exception in <<";
    message += qualifiedName;
    message += ">>.";
    if (detail != nullptr) {
        message += "\n\n";
        message += *detail;
    }
    return message;
}

void SetErrorPresenter(ErrorPresenter newPresenter) {
    presenter.Set(std::move(newPresenter));
}

std::string FormatErrorLogDateLine(std::time_t when) {
    // strftime's %n is rejected by msvcrt, so the line break is written by hand.
    std::tm local{};
    if (const std::tm* converted = std::localtime(&when))
        local = *converted;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::put_time(&local, "%A %d %B %Y %X %Z") << '\n';
    return out.str();
}

std::string FormatErrorLogEntry(std::time_t when, const std::string& appVersion,
                                std::int32_t errorId, const std::string& message) {
    std::string entry(161, '-');
    entry += '\n';
    entry += FormatErrorLogDateLine(when);
    entry += "\tApplication Version :\t\t" + appVersion + "\n";
    entry += "\tError ID :\t\t\t\t\t" + std::to_string(errorId) + "\n";
    if (message.empty()) {
        entry += "\tAdditional Information :\tNo additional information available.\n\n";
    } else {
        std::string indented = message;
        ReplaceAllSubstrings(indented, "\n", "\n\t\t\t\t\t\t\t\t");
        entry += "\tAdditional Information :\t" + indented + "\n\n";
    }
    return entry;
}

bool ReportError(std::int32_t errorId, const std::string& message) noexcept {
    try {
        const std::string appVersion = GetCurrentAppVersion();
        ShowError(appVersion, errorId, message);
        AppendToErrorLog(FormatErrorLogEntry(std::time(nullptr), appVersion, errorId, message));
    } catch (...) {
        // The reporter is the last resort: nothing may escape it.
    }
    return false;
}

} // namespace Tarnwick
