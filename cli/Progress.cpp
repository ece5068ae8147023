#include "cli/Progress.h"

#include "cli/Terminal.h"
#include "support/ErrorReporter.h"
#include "vm/VmControl.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace Tarnwick::Cli {
namespace {

using Vm::SnapshotName;

// Said once, when the first stop request comes while VirtualBox works, so nobody presses Ctrl+C
// again and again.
const char* const StoppingText = "Stopping after the snapshot under way...";

// The columns a UTF-8 sequence starting with `lead` takes at most: two from U+1100 on, where
// East Asian wide characters and emoji begin (cutting a little early is better than a wrap).
int MostColumns(unsigned char lead, const std::string& text, std::size_t at) {
    if (lead < 0xE1)
        return 1;
    if (lead > 0xE1)
        return 2;
    // U+1000..U+1FFF: wide from U+1100 (second byte 0x84 or more).
    return at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0x84 ? 2 : 1;
}

} // namespace

std::string FitToColumns(const std::string& text, int columns) {
    int used = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        used += MostColumns(lead, text, at);
        if (used > columns)
            return text.substr(0, at);
        at += length;
    }
    return text;
}

namespace {

// The live line: rewritten in place, cleared to the end each time.
class TerminalProgress : public SeriesObserver {
public:
    TerminalProgress(std::FILE* output, std::string snapshotPrefix)
        : out(output), prefix(std::move(snapshotPrefix)) {}

    void Started(const SeriesPlan& plan, int) override { total = plan.count; }
    void CountingDown(int takenSoFar, int, std::chrono::seconds remaining) override {
        Show(Counts(takenSoFar) + ", next snapshot in " + DurationText(remaining));
    }
    void Taking(int number, int) override {
        activity = "taking " + SnapshotName(prefix, number);
        Show(Counts(number - 1) + ", " + activity + " " + NextSpinner());
    }
    void StillWorking() override {
        if (!activity.empty())
            Show(Counts(taken) + ", " + activity + " " + NextSpinner());
    }
    void Taken(int number, int, const std::string&) override {
        taken = number;
        activity.clear();
        Show(Counts(taken));
    }
    void Deleting(int number, const std::string&) override {
        activity = "removing " + SnapshotName(prefix, number);
        Show(Counts(taken) + ", " + activity + " " + NextSpinner());
    }
    void Deleted(int) override {
        activity.clear();
        Show(Counts(taken));
    }
    void StopRequested() override {
        ClearLine();
        std::fprintf(out, "%s\n", StoppingText);
        Show(lastLine);
    }
    void Failed(const OperationFailure& failure) override {
        // The error goes to standard error, on a line of its own.
        ClearLine();
        std::fflush(out);
        ReportError(failure.errorId, failure.text);
    }
    void Finished(const SeriesPlan& plan, const SeriesOutcome& outcome) override {
        ClearLine();
        if (outcome.end != SeriesEnd::WouldPassDepthLimit)
            std::fprintf(out, "%s\n", SummaryText(plan, outcome).c_str());
        std::fflush(out);
    }

private:
    std::string Counts(int takenNow) const {
        return std::to_string(takenNow) + "/" + std::to_string(total) + " taken";
    }
    char NextSpinner() {
        static constexpr std::array<char, 4> frames{'|', '/', '-', '\\'};
        return frames[spinner++ % frames.size()];
    }
    // Rewrites the live line, cut to the terminal's width as it is now: a line that wrapped
    // would leave every update on a new line, as "\r" only returns to the start of the last.
    // The last column stays free, as some terminals wrap once it is written.
    void Show(const std::string& line) {
        lastLine = line;
        const std::optional<int> columns = TerminalColumns(out);
        std::fprintf(out, "\r\x1b[2K%s",
                     (columns ? FitToColumns(line, *columns - 1) : line).c_str());
        std::fflush(out);
        shown = true;
    }
    void ClearLine() {
        if (shown)
            std::fputs("\r\x1b[2K", out);
        shown = false;
    }

    std::FILE* out;
    std::string prefix;
    std::string activity;
    std::string lastLine;
    int total = 0;
    int taken = 0;
    std::size_t spinner = 0;
    bool shown = false;
};

// One line per event; the countdown and the spinner stay silent.
class JournalProgress : public SeriesObserver {
public:
    JournalProgress(std::FILE* output, std::string machine, std::string snapshotPrefix)
        : out(output), vmName(std::move(machine)), prefix(std::move(snapshotPrefix)) {}

    void Started(const SeriesPlan& plan, int startDepth) override {
        std::string line = "series of " + std::to_string(plan.count) + " snapshots of \"" + vmName +
                           "\" every " + std::to_string(plan.interval.count()) + " s";
        if (plan.keepNewest)
            line += ", keeping the newest " + std::to_string(*plan.keepNewest);
        Line(line + " (the machine holds " + std::to_string(startDepth) + " nested snapshots)");
    }
    void CountingDown(int, int, std::chrono::seconds) override {}
    void Taking(int number, int total) override {
        Line("taking " + SnapshotName(prefix, number) + " (" + std::to_string(number) + "/" +
             std::to_string(total) + ")");
    }
    void StillWorking() override {}
    void Taken(int number, int, const std::string& uuid) override {
        Line("took " + SnapshotName(prefix, number) + " {" + uuid + "}");
    }
    void Deleting(int number, const std::string& uuid) override {
        Line("removing " + SnapshotName(prefix, number) + " {" + uuid + "}");
    }
    void Deleted(int number) override { Line("removed " + SnapshotName(prefix, number)); }
    void StopRequested() override { Line(StoppingText); }
    void Failed(const OperationFailure& failure) override {
        ReportError(failure.errorId, failure.text);
    }
    void Finished(const SeriesPlan& plan, const SeriesOutcome& outcome) override {
        if (outcome.end != SeriesEnd::WouldPassDepthLimit)
            Line(SummaryText(plan, outcome));
    }

private:
    void Line(const std::string& text) {
        std::fprintf(out, "%s %s\n", IsoTime(std::time(nullptr)).c_str(), text.c_str());
        std::fflush(out);
    }

    std::FILE* out;
    std::string vmName;
    std::string prefix;
};

} // namespace

std::unique_ptr<SeriesObserver> MakeProgress(std::FILE* out, bool isTerminal,
                                             const std::string& vmName, const std::string& prefix) {
    if (isTerminal)
        return std::make_unique<TerminalProgress>(out, prefix);
    return std::make_unique<JournalProgress>(out, vmName, prefix);
}

std::string DurationText(std::chrono::seconds duration) {
    const long long total = duration.count() < 0 ? 0 : duration.count();
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", total / 3600, total % 3600 / 60,
                  total % 60);
    return text;
}

std::string SummaryText(const SeriesPlan& plan, const SeriesOutcome& outcome) {
    if (!outcome.started)
        return "The series did not start: no snapshots were taken.";
    const std::string tail = " snapshots were taken at intervals of " +
                             std::to_string(plan.interval.count()) + " seconds.";
    if (outcome.end == SeriesEnd::Completed)
        return std::to_string(plan.count) + tail;
    return std::to_string(outcome.taken) + " out of " + std::to_string(plan.count) + tail;
}

std::string IsoTime(std::time_t when) {
    // Only the main thread formats times.
    std::tm local{};
    std::tm utc{};
    if (const std::tm* converted = std::localtime(&when))
        local = *converted;
    if (const std::tm* converted = std::gmtime(&when))
        utc = *converted;
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // The offset from UTC in ISO 8601's extended form ("+01:00"), worked out from both clocks:
    // strftime's %z gives "+0100" on POSIX but the zone's name in Windows' C runtime.
    const int dayShift = local.tm_year != utc.tm_year ? (local.tm_year < utc.tm_year ? -1 : 1)
                                                      : local.tm_yday - utc.tm_yday;
    const int offsetMinutes =
        ((dayShift * 24 + local.tm_hour - utc.tm_hour) * 60) + local.tm_min - utc.tm_min;
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char offset[8];
    std::snprintf(offset, sizeof offset, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+',
                  magnitude / 60 % 100, magnitude % 60);
    return std::string(text) + offset;
}

} // namespace Tarnwick::Cli
