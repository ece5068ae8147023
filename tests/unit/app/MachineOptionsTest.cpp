#include "app/MachineOptions.h"

#include <gtest/gtest.h>

using namespace Tarnwick::App;

namespace {

TEST(MachineOptionsTest, OptionsMarkupNumbersTheNamesAndShowsThemAsText) {
    EXPECT_EQ(BuildVmOptionsMarkup({}), "<option value=\"0\" selected>No machines found</option>");
    EXPECT_EQ(BuildVmOptionsMarkup({"Alpha", "<b>&amp;</b>", "", "say \"hi\""}),
              "<option value=\"1\" selected>Alpha</option>"
              "<option value=\"2\">&lt;b&gt;&amp;amp;&lt;/b&gt;</option>"
              "<option value=\"3\"></option>"
              "<option value=\"4\">say \"hi\"</option>");
    const std::vector<std::string> many(12, "m");
    const std::string markup = BuildVmOptionsMarkup(many);
    EXPECT_NE(markup.find("<option value=\"12\">m</option>"), std::string::npos);
    EXPECT_EQ(markup.find("selected"), markup.rfind("selected")); // only the first
}

} // namespace
