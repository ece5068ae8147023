// Reading VBoxManage's progress line as far as it has come, whole and in pieces.

#include "vm/ProgressLine.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using Tarnwick::Vm::LastProgressPercent;
using Tarnwick::Vm::ProgressLineReader;

namespace {

struct OutputCase {
    const char* what;
    std::string output;
    std::optional<int> percent;
};

const std::vector<OutputCase> Cases = {
    {"nothing yet", "", std::nullopt},
    {"the first step", "0%...", 0},
    {"plain, under way", "0%...10%...20%...", 20},
    {"plain, complete", "0%...10%...20%...30%...40%...50%...60%...70%...80%...90%...100%\n", 100},
    {"the last step without its dots yet", "0%...10%...20%", 20},
    {"a number still being written", "0%...10", 0},
    {"the dots still being written", "0%...10%..", 10},
    {"after warning lines",
     "WARNING: The vboxdrv kernel module is not loaded. 50% of it\n"
     "Warning: user 'x' is not 'y'\n0%...10%...",
     10},
    {"a warning alone", "WARNING: 50% of the disk is used\n", std::nullopt},
    {"failure after the first step", "0%...VBOX_E_INVALID_OBJECT_STATE\n", 0},
    {"failure with its message after",
     "0%...20%...\nProgress state: VBOX_E_FILE_ERROR\nVBoxManage: error: 3% left\n", 20},
    {"Windows line ends", "Warning\r\n0%...10%...\r\n", 10},
    {"no percentage past 100", "0%...250%...", 0},
    {"no four digits", "0%...1000%...", 0},
};

TEST(ProgressLineTest, TheLastCompletePercentageOfTheProgressLine) {
    for (const OutputCase& c : Cases)
        EXPECT_EQ(LastProgressPercent(c.output), c.percent) << c.what;
}

// However the pipe cuts the output, the reader gives percentages in order, each once, the newest
// of each piece (a piece holding several steps gives its last), and ends at the last.
TEST(ProgressLineTest, PiecesOfAnySizeGiveThePercentagesInOrderOnce) {
    const std::string output = "Warning: 1%\n0%...10%...20%...30%...40%...50%...60%...70%...80%"
                               "...90%...100%\nSnapshot taken. UUID: 5\n";
    const std::vector<int> everyStep{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    for (std::size_t size : {1u, 2u, 3u, 7u, 64u, 1000u}) {
        ProgressLineReader reader;
        std::vector<int> given;
        for (std::size_t at = 0; at < output.size(); at += size) {
            if (const auto percent = reader.Feed(std::string_view(output).substr(at, size)))
                given.push_back(*percent);
        }
        SCOPED_TRACE("pieces of " + std::to_string(size));
        ASSERT_FALSE(given.empty());
        EXPECT_TRUE(std::is_sorted(given.begin(), given.end()) &&
                    std::adjacent_find(given.begin(), given.end()) == given.end());
        EXPECT_TRUE(std::includes(everyStep.begin(), everyStep.end(), given.begin(), given.end()));
        EXPECT_EQ(given.back(), 100);
        if (size <= 3) {
            EXPECT_EQ(given, everyStep);
        }
    }
}

TEST(ProgressLineTest, AHugeLineWithoutAnEndStillFollowsItsTail) {
    ProgressLineReader reader;
    EXPECT_EQ(reader.Feed("0%..."), 0);
    // The tail kept of the noise starts with "50%...": cut out of "x50%...", which is no step.
    EXPECT_EQ(reader.Feed(std::string(100000, 'x') + "50%...xxxxxxxxxx"), std::nullopt);
    EXPECT_EQ(reader.Feed("y"), std::nullopt);
    EXPECT_EQ(reader.Feed("...60%..."), 60);
}

} // namespace
