#include "vm/ProgressLine.h"

#include <cstddef>

namespace Tarnwick::Vm {
namespace {

constexpr std::string_view Steps = "...";
// A line without an end longer than this is no progress line: only its tail is kept.
constexpr std::size_t LongestKeptLine = 4096;
constexpr std::size_t KeptTail = 16;
// Stands before a kept tail, so its first characters never read as the start of a line.
constexpr char CutMark = '\x01';

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// The percentage whose '%' stands at `percentSign`, when it is one of the progress line's.
std::optional<int> PercentEndingAt(std::string_view text, std::size_t percentSign) {
    std::size_t start = percentSign;
    while (start > 0 && IsDigit(text[start - 1]))
        --start;
    const std::size_t digits = percentSign - start;
    if (digits == 0 || digits > 3)
        return std::nullopt;
    const bool startsStep =
        start == 0 || IsLineEnd(text[start - 1]) ||
        (start >= Steps.size() && text.substr(start - Steps.size(), Steps.size()) == Steps);
    const std::string_view after = text.substr(percentSign + 1);
    const bool endsStep = after.empty() || IsLineEnd(after.front()) ||
                          Steps.starts_with(after.substr(0, Steps.size()));
    if (!startsStep || !endsStep)
        return std::nullopt;
    int value = 0;
    for (const char c : text.substr(start, digits))
        value = value * 10 + (c - '0');
    if (value > 100)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int> LastProgressPercent(std::string_view output) {
    for (std::size_t sign = output.rfind('%'); sign != std::string_view::npos;
         sign = sign == 0 ? std::string_view::npos : output.rfind('%', sign - 1)) {
        if (const std::optional<int> percent = PercentEndingAt(output, sign))
            return percent;
    }
    return std::nullopt;
}

std::optional<int> ProgressLineReader::Feed(std::string_view piece) {
    unfinishedLine.append(piece);
    const std::optional<int> percent = LastProgressPercent(unfinishedLine);
    // Only the line still being written can gain percentages: earlier lines are done with.
    const std::size_t lastLineEnd = unfinishedLine.find_last_of("\r\n");
    if (lastLineEnd != std::string::npos)
        unfinishedLine.erase(0, lastLineEnd);
    if (unfinishedLine.size() > LongestKeptLine)
        unfinishedLine = CutMark + unfinishedLine.substr(unfinishedLine.size() - KeptTail);
    if (!percent || percent == lastGiven)
        return std::nullopt;
    lastGiven = percent;
    return percent;
}

} // namespace Tarnwick::Vm
