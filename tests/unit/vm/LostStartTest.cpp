// A start the system lost before the program ran is tried again, a few times; any other
// failure is reported at once.

#include "vm/LostStart.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr std::uint32_t Lost = 1359;
constexpr std::uint32_t NotFound = 2;

struct StartCase {
    const char* what;
    std::vector<std::uint32_t> answers; // what each start answers, in turn
    std::uint32_t result;
    std::size_t starts;
};

TEST(LostStart, OnlyALostStartIsTriedAgainAndOnlyAFewTimes) {
    const std::vector<StartCase> cases = {
        {"started at once", {0}, 0, 1},
        {"another failure", {NotFound, 0}, NotFound, 1},
        {"lost once", {Lost, 0}, 0, 2},
        {"lost twice", {Lost, Lost, 0}, 0, 3},
        {"lost every time", {Lost, Lost, Lost, 0}, Lost, 3},
        {"lost, then another failure", {Lost, NotFound, 0}, NotFound, 2},
    };
    for (const StartCase& c : cases) {
        std::size_t starts = 0;
        const std::uint32_t result =
            Tarnwick::Vm::StartRetryingLostStarts([&] { return c.answers.at(starts++); },
                                                  [](std::uint32_t code) { return code == Lost; });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(starts, c.starts) << c.what;
    }
}

} // namespace
