#include "support/StringUtils.h"

#include "common/TestPlatform.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Testing::OnWindows;

namespace {

TEST(ReplaceAllSubstrings, Cases) {
    struct Case {
        std::string target, find, replacement, expected;
    } cases[] = {
        {"a\nb\nc", "\n", "\n\t\t\t\t\t\t\t\t", "a\n\t\t\t\t\t\t\t\tb\n\t\t\t\t\t\t\t\tc"},
        {"aaa", "a", "aa", "aaaaaa"}, // the replacement holds the text searched for: no loop
        {"abcabc", "bc", "", "aa"},
        {"xyz", "q", "r", "xyz"},
        {"", "a", "b", ""},
        {"abc", "", "x", "abc"},
        {"aaaa", "aa", "b", "bb"},
    };
    for (const Case& c : cases) {
        std::string target = c.target;
        EXPECT_TRUE(ReplaceAllSubstrings(target, c.find, c.replacement));
        EXPECT_EQ(target, c.expected) << "target " << c.target << ", find " << c.find;
    }
}

TEST(SplitStrings, Cases) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        Lines expected;
    } cases[] = {
        {"", {}},
        {"one\r\ntwo\r\n", {"one\r", "two\r"}},
        {"a\n\nb", {"a", "", "b"}},
        {"last without break", {"last without break"}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"x\n", {"x"}},
        {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
    };
    for (const Case& c : cases) {
        Lines lines = {"stale"};
        EXPECT_TRUE(SplitStrings(lines, c.text));
        EXPECT_EQ(lines, c.expected) << "text: " << c.text;
    }
}

TEST(NarrowToWide, DecodesUtf8AndReplacesInvalidBytes) {
    if (OnWindows)
        GTEST_SKIP() << "the narrow text of Windows is in the ANSI code page, not UTF-8";
    EXPECT_EQ(NarrowToWide(""), L"");
    EXPECT_EQ(NarrowToWide("C:\\Program Files\\x"), L"C:\\Program Files\\x");
    EXPECT_EQ(NarrowToWide("Gr\xC3\xBC\xC3\x9F"
                           "e \xE2\x82\xAC"),
              L"Gr\u00FC\u00DFe \u20AC");
    EXPECT_EQ(NarrowToWide("\xF0\x9F\x99\x82"), std::wstring(1, static_cast<wchar_t>(0x1F642)));
    EXPECT_EQ(NarrowToWide("a\xFF"
                           "b"),
              L"a\uFFFDb");
    EXPECT_EQ(NarrowToWide("\xC3"), L"\uFFFD");               // truncated sequence
    EXPECT_EQ(NarrowToWide("\xC0\xAF"), L"\uFFFD\uFFFD");     // overlong form
    EXPECT_EQ(NarrowToWide(std::string("ab\0cd", 5)), L"ab"); // ends at the first NUL
}

} // namespace

namespace {

// Windows' narrow text is in the system's ANSI code page (1252 on western systems, and under Wine
// whatever the locale): every byte a character of its own, not UTF-8.
TEST(NarrowToWide, ConvertsFromTheAnsiCodePage) {
    if (!OnWindows)
        GTEST_SKIP() << "the ANSI code page is Windows'";
    EXPECT_EQ(NarrowToWide(""), L"");
    EXPECT_EQ(NarrowToWide("C:\\Program Files\\x"), L"C:\\Program Files\\x");
    EXPECT_EQ(NarrowToWide(std::string("ab\0cd", 5)), L"ab"); // ends at the first NUL
    // UTF-8 bytes are no UTF-8 here: two bytes, two characters.
    EXPECT_EQ(NarrowToWide("\xC3\xA4").size(), 2u);
    if (Testing::AnsiCodePage() == 1252) {
        EXPECT_EQ(NarrowToWide("Gr\xFC\xDF"
                               "e \x80"),
                  L"Gr\u00FC\u00DF"
                  L"e \u20AC");
        // Every byte converts and comes back: what a child's C runtime hands it as argv.
        std::string everyByte;
        for (int byte = 1; byte < 256; ++byte)
            everyByte.push_back(static_cast<char>(byte));
        EXPECT_EQ(Testing::ToAnsiCodePage(NarrowToWide(everyByte)), everyByte);
    }
}

} // namespace
