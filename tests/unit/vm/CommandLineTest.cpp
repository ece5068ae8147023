/*
 * Checks QuoteArgument and SplitArguments: quoting wraps each argument in double quotes, escapes
 * each quote and doubles only the backslashes that come before a quote or the closing quote.
 * Splitting follows the Windows runtime's rules. Quoting a list and splitting it again gives back
 * exactly the same list.
 */
#include "vm/CommandLine.h"

#include <gtest/gtest.h>

using namespace Tarnwick::Vm::CommandLine;

namespace {

using Arguments = std::vector<std::string>;

TEST(CommandLineTest, QuotingEscapesOnlyQuotesAndTheBackslashesThatPrecedeThem) {
    const std::pair<std::string, std::string> cases[] = {
        {"Build Box", R"("Build Box")"},
        {"", R"("")"},
        {R"(a"b)", R"("a\"b")"},
        {R"(a\b)", R"("a\b")"},
        {R"(a\\b)", R"("a\\b")"},
        {R"(trail\)", R"("trail\\")"},
        {R"(C:\Program Files\x\)", R"("C:\Program Files\x\\")"},
        {R"(a\"b)", R"("a\\\"b")"},
        {R"(\\")", R"("\\\\\"")"},
        {"<b>&amp;</b>", R"("<b>&amp;</b>")"},
        {"Maschine \xC3\xA4\xE2\x82\xAC", "\"Maschine \xC3\xA4\xE2\x82\xAC\""},
    };
    // "a\b" stays as it is because no quote follows its backslash; "trail\" becomes "trail\\" so
    // that the backslash does not escape the closing quote.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(QuoteArgument(text), expected) << text;
}

// Microsoft's documented examples of how a command line splits into arguments.
TEST(CommandLineTest, SplitsAsTheWindowsRuntimeDoes) {
    // An odd run of backslashes before a quote gives half of them and a literal quote ("a\\\"b"
    // gives a\"b); an even run gives half and the quote opens or closes a quoted part.
    const std::pair<std::string, Arguments> cases[] = {
        {R"("a b c" d e)", {"a b c", "d", "e"}},
        {R"("ab\"c" "\\" d)", {"ab\"c", "\\", "d"}},
        {R"(a\\\b d"e f"g h)", {R"(a\\\b)", "de fg", "h"}},
        {R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
        {R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
        {"  \tlead  trail \t", {"lead", "trail"}},
        {R"("" x "")", {"", "x", ""}},
        {"", {}},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(SplitArguments(line), expected) << line;
}

TEST(CommandLineTest, QuotedPiecesSplitBackIntoExactlyThosePieces) {
    const Arguments pieces = {
        "/opt/Virtual Box/VBoxManage",
        "snapshot",
        "",
        " ",
        "\t",
        "a\"b",
        "\"",
        "\"\"",
        "\\",
        "\\\\\"\\",
        "end\\\\",
        "C:\\Program Files\\Oracle\\VirtualBox\\",
        "<option value=\"1\">&lt;x&gt;</option>",
        "%PATH% ^&|<> !x! $HOME `id` $(id) ;rm -rf /",
        "line\nbreak\r\n",
        "Gr\u00FC\u00DFe \u65E5\u672C",
        "\xFF\xFE not UTF-8",
    };
    std::string line;
    for (const std::string& piece : pieces)
        line += (line.empty() ? "" : " ") + QuoteArgument(piece);
    // The pieces are joined by single spaces; empty, blank, quote-only, newline and non-UTF-8
    // pieces must all come back unchanged and in order.
    EXPECT_EQ(SplitArguments(line), pieces);
}

} // namespace
