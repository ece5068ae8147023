// The live line's cut to a terminal's width: never inside a character, never wider than the
// width, East Asian wide characters and emoji counted as the two columns they take.

#include "cli/Progress.h"

#include <gtest/gtest.h>

namespace Tarnwick::Testing {
namespace {

TEST(FitToColumns, CutsBetweenCharactersWithinTheWidth) {
    const struct {
        const char* text;
        int columns;
        const char* fits;
    } cases[] = {
        {"0/3 taken", 20, "0/3 taken"},
        {"0/3 taken", 9, "0/3 taken"},
        {"0/3 taken", 5, "0/3 t"},
        {"0/3 taken", 0, ""},
        {"pr\xC3\xA4-fix", 3, "pr\xC3\xA4"}, // ä: two bytes, one column
        {"pr\xC3\xA4-fix", 2, "pr"},
        {"a\xE6\x97\xA5\xE6\x9C\xAC", 4, "a\xE6\x97\xA5"}, // 日本: two columns each
        {"a\xE6\x97\xA5\xE6\x9C\xAC", 5, "a\xE6\x97\xA5\xE6\x9C\xAC"},
        {"a\xF0\x9F\x93\xB7z", 2, "a"},                  // an emoji (U+1F4F7): two columns
        {"\xE1\x80\x80\xE1\x84\x80", 2, "\xE1\x80\x80"}, // U+1000 one column, U+1100 two
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cli::FitToColumns(c.text, c.columns), c.fits) << c.text << " in " << c.columns;
}

} // namespace
} // namespace Tarnwick::Testing
