#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tarnwick::Testing {

// Error.log in the test's data folder, as the error reporter writes it.
std::string ErrorLogPath();
std::string ReadErrorLog(); // the bytes on disk; empty when there is no log
// The log as text: the platform's line end (CR LF on Windows, where it is written in text mode)
// read as "\n". Throws when a line ends otherwise (a bare LF on Windows, a CR on POSIX).
std::string ReadErrorLogText();
void RemoveErrorLog();

struct LoggedError {
    std::int32_t id;
    std::string message; // as passed to the reporter (indentation undone)
};
// The entries of Error.log, oldest first.
std::vector<LoggedError> LoggedErrors();

// Checks reports (IDs and messages) against the expected ones, in order.
void ExpectReports(const std::vector<LoggedError>& actual,
                   const std::vector<LoggedError>& expected);

} // namespace Tarnwick::Testing

namespace Tarnwick::Testing {

// While alive, this object is the error reporter's presenter (as a main window would be) and
// keeps every report, so reports can be checked even where no log can be written.
class CaptureReports {
public:
    CaptureReports();
    ~CaptureReports();
    CaptureReports(const CaptureReports&) = delete;
    CaptureReports& operator=(const CaptureReports&) = delete;

    const std::vector<LoggedError>& Reports() const { return reports; }

private:
    std::vector<LoggedError> reports;
};

} // namespace Tarnwick::Testing
