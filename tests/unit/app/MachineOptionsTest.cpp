/*
 * Checks the markup BuildVmOptionsMarkup makes for the machine list: one option row per name,
 * numbered from 1 and HTML-escaped, with only the first selected, or a single disabled row
 * numbered 0 for an empty list, which alone carries a reason.
 */
#include "app/MachineOptions.h"

#include <gtest/gtest.h>

using namespace Tarnwick::App;

namespace {

TEST(MachineOptionsTest, RowsMarkupNumbersTheNamesAndShowsThemAsText) {
    EXPECT_EQ(BuildVmOptionsMarkup({}),
              R"(<div role="option" data-value="0" aria-selected="true" aria-disabled="true">)"
              "No machines found</div>");
    // An empty name still gets its row; double quotes stay literal in text, while <, > and & are
    // escaped, so "&amp;" becomes "&amp;amp;".
    EXPECT_EQ(
        BuildVmOptionsMarkup({"Alpha", "<b>&amp;</b>", "", "say \"hi\""}),
        R"(<div role="option" data-value="1" aria-selected="true">Alpha</div>)"
        R"(<div role="option" data-value="2" aria-selected="false">&lt;b&gt;&amp;amp;&lt;/b&gt;</div>)"
        R"(<div role="option" data-value="3" aria-selected="false"></div>)"
        R"(<div role="option" data-value="4" aria-selected="false">say "hi"</div>)");
    // Twelve rows check that numbering reaches two digits.
    const std::vector<std::string> many(12, "m");
    const std::string markup = BuildVmOptionsMarkup(many);
    EXPECT_NE(markup.find(R"(<div role="option" data-value="12" aria-selected="false">m</div>)"),
              std::string::npos);
    // only the first
    EXPECT_EQ(markup.find(R"(aria-selected="true")"), markup.rfind(R"(aria-selected="true")"));
}

// The reason travels with the row it explains, as an attribute the page reads back unchanged.
TEST(MachineOptionsTest, AnEmptyListsRowCarriesTheReasonAsAnAttribute) {
    // Inside the attribute, double quotes become &quot; while single quotes stay as they are.
    EXPECT_EQ(BuildVmOptionsMarkup({}, "Tarnwick runs as \"x\" & <y>: start it as 'z'."),
              R"(<div role="option" data-value="0" aria-selected="true" aria-disabled="true")"
              R"( data-reason="Tarnwick runs as &quot;x&quot; &amp; &lt;y&gt;: start it as 'z'.">)"
              "No machines found</div>");
    // An empty reason adds no attribute, and a reason given with machines listed is dropped.
    EXPECT_EQ(BuildVmOptionsMarkup({}, ""), BuildVmOptionsMarkup({}));
    // Machines listed: nothing to explain.
    EXPECT_EQ(BuildVmOptionsMarkup({"A"}, "reason"), BuildVmOptionsMarkup({"A"}));
}

} // namespace
