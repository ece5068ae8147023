/*
 * Pins the exact bytes ReportError appends to Error.log, and what it does besides. Each entry is a
 * hyphen line, a date line, the application version, the error ID and the message, with every
 * later message line prefixed by eight tabs, followed by a blank line. With no presenter,
 * ReportError prints "Error occurred." to standard output; with one, it passes version, ID and
 * message to the presenter and writes the log only after it returns. Failures to write the log and
 * exceptions from the presenter are swallowed, and every tested call returns false. SetUp deletes
 * the log and TearDown clears the presenter, so no test sees another's state.
 */
#include "support/ErrorReporter.h"

#include "common/CaptureStdout.h"
#include "common/DataFolder.h"
#include "common/ErrorLog.h"
#include "common/TempFolder.h"
#include "common/TestPlatform.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <stdexcept>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

// Opens every entry; LogWithDatesMasked also uses it to tell which line is a date line.
const std::string Hyphens(161, '-');
// Weekday, two-digit day, English month name, four-digit year, two-digit time fields, then any
// zone text up to the newline.
const std::regex DateLine(R"((Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday) )"
                          R"([0-3][0-9] (January|February|March|April|May|June|July|August|)"
                          R"(September|October|November|December) [0-9]{4} )"
                          R"([0-2][0-9]:[0-5][0-9]:[0-6][0-9] [^\n]*\n)");

// The log with every entry's date line checked against the expected shape and replaced by
// "<date>\n", so the rest can be compared byte for byte.
std::string LogWithDatesMasked() {
    std::string log = ReadErrorLogText();
    std::string masked;
    std::size_t pos = 0;
    while (pos < log.size()) {
        const std::size_t lineEnd = log.find('\n', pos);
        // The substring keeps its '\n', so the masked text keeps every line end for the byte
        // comparison.
        std::string line = log.substr(pos, lineEnd - pos + 1);
        // A line is a date line exactly when the text built so far ends in the hyphen line and its
        // newline; for example, after "---…-\n" the next line read becomes "<date>\n".
        if (!masked.empty() && masked.size() >= Hyphens.size() + 1 &&
            masked.compare(masked.size() - Hyphens.size() - 1, Hyphens.size() + 1,
                           Hyphens + "\n") == 0) {
            // The date is checked against DateLine before it is replaced, so masking cannot hide a
            // wrong format.
            EXPECT_TRUE(std::regex_match(line, DateLine)) << "date line: " << line;
            line = "<date>\n";
        }
        masked += line;
        pos = lineEnd + 1;
    }
    return masked;
}

class ErrorReporterTest : public ::testing::Test {
protected:
    // Starting without a log means LogWithDatesMasked and LoggedErrors see only the current test's
    // entries.
    void SetUp() override { RemoveErrorLog(); }
    // Clears any presenter a test set, so later tests get the default stdout announcement.
    void TearDown() override { SetErrorPresenter(nullptr); }
};

TEST_F(ErrorReporterTest, LogEntryBytesForMessageWithTwoLineBreaks) {
    CaptureStdout out;
    EXPECT_FALSE(
        ReportError(45, "Exception in <<Tarnwick::ChildProcess::ChildProcess::ExecuteProc>>.\n\n"
                        "Child process could not be closed."));
    // For "A\n\nB" the first line follows the label, the empty middle line becomes eight tabs
    // alone, and B gets eight tabs in front.
    EXPECT_EQ(LogWithDatesMasked(),
              Hyphens + "\n<date>\n"
                        "\tApplication Version :\t\t2.0.0.0\n"
                        "\tError ID :\t\t\t\t\t45\n"
                        "\tAdditional Information :\t"
                        "Exception in <<Tarnwick::ChildProcess::ChildProcess::ExecuteProc>>.\n"
                        "\t\t\t\t\t\t\t\t\n"
                        "\t\t\t\t\t\t\t\tChild process could not be closed.\n\n");
}

// The log is a text file in the platform's sense: CR LF on Windows, LF on POSIX, every line.
TEST_F(ErrorReporterTest, LogBytesEndEveryLineWithThePlatformsLineEnd) {
    CaptureStdout out;
    ReportError(45, "first\n\nthird");
    const std::string bytes = ReadErrorLog();
    const std::string lineEnd = TextFileLineEnd;
    std::size_t lines = 0;
    for (std::size_t at = bytes.find('\n'); at != std::string::npos;
         at = bytes.find('\n', at + 1)) {
        ++lines;
        // Keeps the substr below from starting before the first byte.
        ASSERT_GE(at + 1, lineEnd.size());
        EXPECT_EQ(bytes.substr(at + 1 - lineEnd.size(), lineEnd.size()), lineEnd)
            << "line " << lines;
    }
    EXPECT_EQ(lines, 8u); // hyphens, date, version, ID, three message lines, the empty line
    // Eight lines, each holding exactly one CR on Windows and none on POSIX, so no stray CR sits
    // inside a line.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), OnWindows ? 8 : 0);
    EXPECT_TRUE(bytes.starts_with(std::string(161, '-') + lineEnd));
    EXPECT_TRUE(bytes.ends_with("\t\t\t\t\t\t\t\tthird" + lineEnd + lineEnd));
}

TEST_F(ErrorReporterTest, EmptyMessageLogsNoAdditionalInformation) {
    CaptureStdout out;
    // An empty message makes the information field show a fixed sentence instead of nothing; ID 0
    // is logged as given.
    EXPECT_FALSE(ReportError(0, ""));
    EXPECT_EQ(LogWithDatesMasked(),
              Hyphens + "\n<date>\n"
                        "\tApplication Version :\t\t2.0.0.0\n"
                        "\tError ID :\t\t\t\t\t0\n"
                        "\tAdditional Information :\tNo additional information available.\n\n");
}

TEST_F(ErrorReporterTest, TwoReportsAppendTwoEntries) {
    CaptureStdout out;
    // A negative ID keeps its sign, and the second entry's hyphen line follows the first entry's
    // blank line directly.
    ReportError(-7, "first");
    ReportError(58, "second\nline");
    EXPECT_EQ(LogWithDatesMasked(), Hyphens +
                                        "\n<date>\n"
                                        "\tApplication Version :\t\t2.0.0.0\n"
                                        "\tError ID :\t\t\t\t\t-7\n"
                                        "\tAdditional Information :\tfirst\n\n" +
                                        Hyphens +
                                        "\n<date>\n"
                                        "\tApplication Version :\t\t2.0.0.0\n"
                                        "\tError ID :\t\t\t\t\t58\n"
                                        "\tAdditional Information :\tsecond\n"
                                        "\t\t\t\t\t\t\t\tline\n\n");
}

// The zone's name is what the C runtime reports for TZ (Wine's cuts "UTC" to "UT").
TEST_F(ErrorReporterTest, DateLineInClassicLocale) {
    {
        // The zone name is read back from the C runtime rather than fixed, because Windows
        // runtimes may name it differently; only POSIX must say "UTC".
        ScopedEnv tz("TZ", "UTC");
        ::tzset();
        const std::string zone = ::tzname[0];
        if (!OnWindows) {
            EXPECT_EQ(zone, "UTC");
        }
        // Epoch 0 is a Thursday, so this gives weekday, zero-padded day, month name, year, 24-hour
        // time and the zone name in the classic locale.
        EXPECT_EQ(FormatErrorLogDateLine(0), "Thursday 01 January 1970 00:00:00 " + zone + "\n");
        EXPECT_EQ(FormatErrorLogDateLine(1797408530),
                  "Wednesday 16 December 2026 08:08:50 " + zone + "\n");
    }
    {
        // CET-1 is one hour ahead of UTC, so epoch 0 formats as 01:00:00.
        ScopedEnv local("TZ", "CET-1");
        ::tzset();
        const std::string zone = ::tzname[0];
        if (!OnWindows) {
            EXPECT_EQ(zone, "CET");
        }
        EXPECT_EQ(FormatErrorLogDateLine(0), "Thursday 01 January 1970 01:00:00 " + zone + "\n");
    }
    ::tzset();
}

TEST_F(ErrorReporterTest, WithoutPresenterPrintsErrorOccurredWithoutLineBreak) {
    CaptureStdout out;
    ReportError(25, "x");
    ReportError(25, "y");
    // Two reports print the phrase twice with nothing between them.
    EXPECT_EQ(out.Text(), "Error occurred.Error occurred.");
}

TEST_F(ErrorReporterTest, UnusableLogLocationStillReturnsFalseAndLogsNothing) {
    TempFolder folder;
    WriteFileBytes(folder / "file", "not a folder");
    {
        // The data folder lies below a regular file, so it cannot be created.
        ScopedDataFolder data(folder / "file/data");
        CaptureStdout out;
        EXPECT_FALSE(ReportError(31, "message"));
        EXPECT_EQ(out.Text(), "Error occurred.");
        // The failed creation leaves nothing behind below the file.
        EXPECT_FALSE(FileExists(folder / "file/data"));
    }
    {
        // A folder stands where the log file should be.
        ScopedDataFolder data(folder / "data");
        // A directory named Error.log makes opening the log file fail.
        std::filesystem::create_directories(folder / "data/Brackenholt/Tarnwick/Error.log");
        CaptureStdout out;
        EXPECT_FALSE(ReportError(31, "message"));
        // The report put nothing inside that directory.
        EXPECT_TRUE(std::filesystem::is_empty(folder / "data/Brackenholt/Tarnwick/Error.log"));
    }
}

TEST_F(ErrorReporterTest, CreatesMissingLogFolderChain) {
    TempFolder folder;
    ScopedDataFolder data(folder / "a/b/c");
    CaptureStdout out;
    // The first report creates the whole chain a/b/c/Brackenholt/Tarnwick before writing the
    // entry.
    ReportError(3, "m");
    ASSERT_EQ(LoggedErrors().size(), 1u);
    EXPECT_EQ(LoggedErrors()[0].id, 3);
}

TEST_F(ErrorReporterTest, WithPresenterShowsThroughItThenLogs) {
    std::string shownVersion, shownMessage;
    std::int32_t shownId = -1;
    bool logExistedWhileShowing = true;
    // The presenter records what it received and whether the log already had content while it ran.
    SetErrorPresenter([&](const std::string& version, std::int32_t id, const std::string& message) {
        shownVersion = version, shownId = id, shownMessage = message;
        logExistedWhileShowing = !ReadErrorLog().empty();
    });
    CaptureStdout out;
    EXPECT_FALSE(ReportError(56, "a < b\nc"));
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(shownVersion, "2.0.0.0");
    EXPECT_EQ(shownId, 56);
    EXPECT_EQ(shownMessage, "a < b\nc");  // the dialogue gets the message unindented
    EXPECT_FALSE(logExistedWhileShowing); // the entry is written after the dialogue closed
    ASSERT_EQ(LoggedErrors().size(), 1u);
    EXPECT_EQ(LoggedErrors()[0].message, "a < b\nc");
}

TEST_F(ErrorReporterTest, FailureWhileShowingStillAnnouncesAndLogsTheError) {
    // A presenter that throws must not stop ReportError: it still returns false, prints the
    // announcement and writes the entry.
    SetErrorPresenter([](const std::string&, std::int32_t, const std::string&) {
        throw std::runtime_error("showError raised");
    });
    CaptureStdout out;
    EXPECT_NO_THROW(EXPECT_FALSE(ReportError(2, "m")));
    EXPECT_EQ(out.Text(), "Error occurred.");
    ASSERT_EQ(LoggedErrors().size(), 1u);
    EXPECT_EQ(LoggedErrors()[0].id, 2);
    EXPECT_EQ(LoggedErrors()[0].message, "m");
}

} // namespace
