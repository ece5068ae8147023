#include "cli/Progress.h"

#include "cli/Terminal.h"
#include "support/ErrorReporter.h"
#include "support/LocalTime.h"
#include "vm/VmControl.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>

namespace Tarnwick::Cli {
namespace {

// The name of the series' snapshot at a position, once the series knows its first number.
struct SeriesNames {
    std::string prefix;
    int firstNumber = 1;
    std::string Of(int position) const {
        return Vm::SnapshotName(prefix, firstNumber + position - 1);
    }
};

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
    TerminalProgress(std::FILE* output, const std::string& snapshotPrefix)
        : out(output), names{snapshotPrefix} {}

    void Started(const SeriesPlan& plan, int, int firstNumber) override {
        total = plan.count;
        names.firstNumber = firstNumber;
    }
    void CountingDown(int takenSoFar, int, std::chrono::seconds remaining) override {
        Show(Counts(takenSoFar) + ", next snapshot in " + DurationText(remaining));
    }
    void Taking(int position, int) override {
        StartActivity("taking " + names.Of(position));
        ShowActivity(position - 1);
    }
    void StillWorking() override {
        if (!activity.empty())
            ShowActivity(taken);
    }
    void TakeProgress(int percent) override { activityPercent = percent; }
    void RetryingBusy(const std::string& statusText) override {
        StartActivity("");
        Show(Counts(taken) + ", " + statusText);
    }
    void Taken(int position, int, const std::string&) override {
        taken = position;
        StartActivity("");
        Show(Counts(taken));
    }
    void Deleting(int position, const std::string&) override {
        StartActivity("removing " + names.Of(position));
        ShowActivity(taken);
    }
    void Deleted(int) override {
        StartActivity("");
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
    void StartActivity(std::string what) {
        activity = std::move(what);
        activityPercent.reset();
    }
    // "1/5 taken, taking Snapshot_2 40% /": VirtualBox's percentage once it has given one.
    void ShowActivity(int takenNow) {
        const std::string percent =
            activityPercent ? " " + std::to_string(*activityPercent) + "%" : "";
        Show(Counts(takenNow) + ", " + activity + percent + " " + NextSpinner());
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
    SeriesNames names;
    std::string activity;
    std::optional<int> activityPercent;
    std::string lastLine;
    int total = 0;
    int taken = 0;
    std::size_t spinner = 0;
    bool shown = false;
};

// One line per event; the countdown and the spinner stay silent.
class JournalProgress : public SeriesObserver {
public:
    JournalProgress(std::FILE* output, std::string machine, const std::string& snapshotPrefix)
        : out(output), vmName(std::move(machine)), names{snapshotPrefix} {}

    void Started(const SeriesPlan& plan, int startDepth, int firstNumber) override {
        names.firstNumber = firstNumber;
        std::string line = "series of " + std::to_string(plan.count) + " snapshots of \"" + vmName +
                           "\" every " + std::to_string(plan.interval.count()) + " s";
        if (plan.keepNewest)
            line += ", keeping the newest " + std::to_string(*plan.keepNewest);
        Line(line + " (the machine holds " + std::to_string(startDepth) + " nested snapshots)");
    }
    void CountingDown(int, int, std::chrono::seconds) override {}
    void Taking(int position, int total) override {
        Line("taking " + names.Of(position) + " (" + std::to_string(position) + "/" +
             std::to_string(total) + ")");
    }
    void StillWorking() override {}
    void TakeProgress(int) override {}
    void RetryingBusy(const std::string& statusText) override { Line(statusText); }
    void Taken(int position, int, const std::string& uuid) override {
        Line("took " + names.Of(position) + " {" + uuid + "}");
    }
    void Deleting(int position, const std::string& uuid) override {
        Line("removing " + names.Of(position) + " {" + uuid + "}");
    }
    void Deleted(int position) override { Line("removed " + names.Of(position)); }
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
        std::fprintf(out, "%s %s\n", IsoLocalTime(std::time(nullptr)).c_str(), text.c_str());
        std::fflush(out);
    }

    std::FILE* out;
    std::string vmName;
    SeriesNames names;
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

} // namespace Tarnwick::Cli
