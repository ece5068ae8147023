#include "common/ErrorLog.h"

#include "common/TempFolder.h"
#include "common/TestPlatform.h"
#include "support/AppDataPath.h"
#include "support/AppPaths.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

namespace Tarnwick::Testing {

std::string ErrorLogPath() {
    // Wherever the test has put the data folder (the folder itself is not created here).
    PathString folder;
    if (!GetAppDataPath(folder, false, true))
        throw std::runtime_error("the test has no data folder");
    return NarrowPath(folder + ErrorLogFileName);
}

std::string ReadErrorLog() {
    const std::string path = ErrorLogPath();
    return FileExists(path) ? ReadFileBytes(path) : std::string();
}

std::string ReadErrorLogText() {
    const std::string bytes = ReadErrorLog();
    const std::string lineEnd = TextFileLineEnd;
    std::string text;
    for (std::size_t at = 0; at < bytes.size();) {
        if (bytes.compare(at, lineEnd.size(), lineEnd) == 0) {
            text += '\n';
            at += lineEnd.size();
        } else if (bytes[at] == '\n' || bytes[at] == '\r') {
            throw std::runtime_error("Error.log has a line end other than the platform's at byte " +
                                     std::to_string(at));
        } else {
            text += bytes[at++];
        }
    }
    return text;
}

void RemoveErrorLog() {
    std::error_code ignored;
    std::filesystem::remove(ErrorLogPath(), ignored);
}

void ExpectReports(const std::vector<LoggedError>& actual,
                   const std::vector<LoggedError>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].id, expected[i].id) << "report " << i;
        EXPECT_EQ(actual[i].message, expected[i].message) << "report " << i;
    }
}

std::vector<LoggedError> LoggedErrors() {
    const std::string log = ReadErrorLogText();
    const std::string separator = std::string(161, '-') + "\n";
    const std::string idLabel = "\tError ID :\t\t\t\t\t";
    const std::string infoLabel = "\tAdditional Information :\t";
    const std::string indent = "\n\t\t\t\t\t\t\t\t";
    std::vector<LoggedError> entries;
    for (std::size_t start = log.find(separator); start != std::string::npos;) {
        const std::size_t next = log.find(separator, start + separator.size());
        const std::string entry =
            log.substr(start, next == std::string::npos ? std::string::npos : next - start);
        const std::size_t idAt = entry.find(idLabel) + idLabel.size();
        const std::size_t infoAt = entry.find(infoLabel) + infoLabel.size();
        const std::string indented =
            entry.substr(infoAt, entry.size() - infoAt - 2); // final "\n\n"
        std::string message;
        std::size_t from = 0;
        for (std::size_t pos = indented.find(indent); pos != std::string::npos;
             pos = indented.find(indent, from)) {
            message.append(indented, from, pos - from).push_back('\n');
            from = pos + indent.size();
        }
        message.append(indented, from);
        if (message == "No additional information available.")
            message.clear();
        entries.push_back({std::stoi(entry.substr(idAt)), message});
        start = next;
    }
    return entries;
}

} // namespace Tarnwick::Testing

#include "support/ErrorReporter.h"

namespace Tarnwick::Testing {

CaptureReports::CaptureReports() {
    SetErrorPresenter([this](const std::string&, std::int32_t id, const std::string& message) {
        reports.push_back({id, message});
    });
}

CaptureReports::~CaptureReports() {
    SetErrorPresenter(nullptr);
}

} // namespace Tarnwick::Testing
