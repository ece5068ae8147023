#pragma once

#include "cli/Series.h"

#include <cstdio>
#include <memory>
#include <string>

namespace Tarnwick::Cli {

// How a series shows itself: on a terminal one live line (taken/total, the time to the next
// snapshot, a spinner while VBoxManage runs); otherwise one plain line per event with an ISO 8601
// time, fit for a journal or a log file. Both end with the summary line.
std::unique_ptr<SeriesObserver> MakeProgress(std::FILE* out, bool isTerminal,
                                             const std::string& vmName, const std::string& prefix);

// "hh:mm:ss".
std::string DurationText(std::chrono::seconds duration);

// The series' summary: "3 snapshots were taken at intervals of 10 seconds." when complete,
// "2 out of 5 snapshots were taken at intervals of 10 seconds." otherwise; a series that failed
// before its start (the error said why) took none and says so, not "0 out of 5".
std::string SummaryText(const SeriesPlan& plan, const SeriesOutcome& outcome);

// The start of UTF-8 `text` that fits in `columns` terminal columns, cut between characters;
// characters from U+1100 on count as two (they may be wide).
std::string FitToColumns(const std::string& text, int columns);

} // namespace Tarnwick::Cli
