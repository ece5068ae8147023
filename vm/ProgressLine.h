#pragma once

// VBoxManage's progress line ("0%...10%...20%...100%"), written step by step while a long
// command runs, read as far as it has come.

#include <optional>
#include <string>
#include <string_view>

namespace Tarnwick::Vm {

// The last complete percentage of the progress line in `output`: a number of 0 to 100 followed
// by '%' that starts a line or follows "..." and ends the line, the text or is followed by
// "...". Warning lines before the progress line and a number still being written ("10" without
// its '%') do not count; none when there is no such percentage.
std::optional<int> LastProgressPercent(std::string_view output);

// Follows the progress line as the output arrives in pieces of any size: Feed gives the new
// percentage when the piece completes one that differs from the last one given.
class ProgressLineReader {
public:
    std::optional<int> Feed(std::string_view piece);

private:
    std::string unfinishedLine;
    std::optional<int> lastGiven;
};

} // namespace Tarnwick::Vm
