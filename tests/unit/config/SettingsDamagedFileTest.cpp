// Hand-edited and hostile settings files: refused with a reason, or read and saved without
// losing anything; never a crash, never a file that locks the settings.

#include "SettingsFiles.h"
#include "common/ErrorLog.h"
#include "config/SettingsReader.h"
#include "config/SettingsWriter.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

std::string Nested(int depth) {
    return Repeated("<d>", depth) + Repeated("</d>", depth);
}

// The default document with `inside` as the root's first content.
std::string WithinRoot(const std::string& inside) {
    std::string file = Document(Entries());
    return file.insert(file.find("<tarnwick>") + 10, inside);
}

class SettingsDamagedFile : public ::testing::Test {
protected:
    // Reading fails with `reason` (ID 25); saving fails with it too (ID 36) and leaves the file
    // as it was.
    void ExpectRefused(const std::string& file, const std::string& reason) {
        CaptureReports reports;
        WriteSettingsFile(file);
        EXPECT_EQ(AppConfig::ReadAppConfig(), nullptr);
        AppConfig::AppConfig config;
        Defaults().ApplyTo(config);
        EXPECT_FALSE(AppConfig::WriteAppConfig(&config, false));
        EXPECT_FALSE(AppConfig::WriteAppConfig(&config, true));
        EXPECT_TRUE(ReadSettingsFile() == file) << "the refused file was changed";
        ExpectReports(reports.Reports(),
                      {{25, ExceptionReport("AppConfig::ReadAppConfig", reason)},
                       {36, ExceptionReport("AppConfig::WriteAppConfig", reason)},
                       {36, ExceptionReport("AppConfig::WriteAppConfig", reason)}});
    }

    // Reading gives `expected`, and saves keep it.
    void ExpectKept(const std::string& file, const SettingsValues& expected) {
        CaptureReports reports;
        WriteSettingsFile(file);
        const std::unique_ptr<AppConfig::AppConfig> config = AppConfig::ReadAppConfig();
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(SettingsValues::Of(*config), expected);
        ExpectSavesKeepTheRecord(*config);
        EXPECT_TRUE(reports.Reports().empty());
    }

    OwnDataFolder dataFolder;
};

TEST_F(SettingsDamagedFile, DeepNestingIsRefusedBeforeTheParserRecurses) {
    // The smallest file of this kind that overflowed the 8 MB stack in the parser's recursion
    // (57,716 levels, 173 KB): every start crashed.
    ExpectRefused(Repeated("<a>", 57716), "elements nested more than 100 deep");
    // A hundred levels are allowed, the root counting as the first.
    ExpectRefused(WithinRoot(Nested(100)), "elements nested more than 100 deep");
    ExpectKept(WithinRoot(Nested(99)), Defaults());
}

TEST_F(SettingsDamagedFile, MarkupThatIsNoElementDoesNotNest) {
    const std::string deep = Repeated("<a>", 300);
    struct Case {
        const char* what;
        std::string file;
        SettingsValues expected;
    } cases[] = {
        {"in a text value",
         Document(Entries({{"vm_name", Entry("vm_name", "<![CDATA[" + deep + "]]>")}})),
         [&] {
             SettingsValues values = Defaults();
             values.vmName = deep;
             return values;
         }()},
        {"in a comment", WithinRoot("<!--" + deep + "-->"), Defaults()},
        {"in an attribute value", WithinRoot("<f a='" + deep + "'/>"), Defaults()},
        {"in a processing instruction", WithinRoot("<?pi " + deep + "?>"), Defaults()},
        {"in a document type", "<!DOCTYPE t [" + deep + "]>" + Document(Entries()), Defaults()},
        {"empty elements side by side", WithinRoot(Repeated("<e/>", 300)), Defaults()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectKept(c.file, c.expected);
    }
}

TEST_F(SettingsDamagedFile, CharactersXmlForbidsAreRefused) {
    const auto inVmName = [](const std::string& content) {
        return Document(Entries({{"vm_name", Entry("vm_name", content)}}));
    };
    const auto reference = [](const std::string& written) {
        return "character reference " + written + " names no character XML allows";
    };
    const std::string zeroByte = "zero byte in the text, which XML does not allow";
    struct Case {
        const char* what;
        std::string file;
        std::string reason;
    } cases[] = {
        // Decoded to a zero byte, a save wrote it raw and the next read stopped there.
        {"in a foreign element", WithinRoot("<f>&#0;</f>"), reference("&#0;")},
        {"in an attribute", WithinRoot("<f a=\"&#0;\"/>"), reference("&#0;")},
        {"in a setting's value", inVmName("a&#0;b"), reference("&#0;")},
        {"in a number", Document(Entries({{"num_snaps", Entry("num_snaps", "1&#0;")}})),
         reference("&#0;")},
        {"in a version part",
         Document(Entries(),
                  R"(<version type="app" major="1&#0;" minor="0" revision="0" build="1"/>)" +
                      ConfigVersionEntry),
         reference("&#0;")},
        {"hexadecimal", inVmName("&#x0000;"), reference("&#x0000;")},
        {"no digits", inVmName("&#;"), reference("&#;")},
        {"no hexadecimal digits", inVmName("&#x;"), reference("&#x;")},
        {"wrapping round to zero in the parser", inVmName("&#18446744073709551616;"),
         reference("&#18446744073709...;")},
        {"control character", inVmName("&#1;"), reference("&#1;")},
        {"last control character", inVmName("&#x1F;"), reference("&#x1F;")},
        {"decimal with a letter the parser takes as a digit", inVmName("&#1a;"),
         reference("&#1a;")},
        {"first surrogate", inVmName("&#xD800;"), reference("&#xD800;")},
        {"last surrogate", inVmName("&#57343;"), reference("&#57343;")},
        {"U+FFFE", inVmName("&#xFFFE;"), reference("&#xFFFE;")},
        {"U+FFFF", inVmName("&#xFFFF;"), reference("&#xFFFF;")},
        {"beyond Unicode", inVmName("&#x110000;"), reference("&#x110000;")},
        {"raw in a text value", inVmName(std::string("<![CDATA[a\0b]]>", 15)), zeroByte},
        {"raw after the root", Document(Entries()) + std::string("\0junk", 5), zeroByte},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(c.file, c.reason);
    }
}

TEST_F(SettingsDamagedFile, CharactersXmlAllowsAreKept) {
    const auto withVmName = [](const std::string& vmName) {
        SettingsValues values = Defaults();
        values.vmName = vmName;
        return values;
    };
    struct Case {
        const char* what;
        std::string content;
        std::string vmName;
    } cases[] = {
        {"tab, line feed, carriage return, space", "&#9;&#10;&#13;&#32;", "\t\n\r "},
        {"edges of the allowed ranges", "&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;",
         "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"leading zeros", "&#0065;&#x0042;", "AB"},
        {"no reference inside CDATA", "<![CDATA[&#0;]]>", "&#0;"},
        {"no reference inside a comment", "a<!-- &#0; -->b", "ab"},
        {"escaped ampersand", "&amp;#0;", "&#0;"},
        {"raw control characters", "<![CDATA[\x01\x1F]]>", "\x01\x1F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectKept(Document(Entries({{"vm_name", Entry("vm_name", c.content)}})),
                   withVmName(c.vmName));
    }
}

TEST_F(SettingsDamagedFile, DeclarationIsKeptAsWritten) {
    const std::string declarations[] = {
        "<?xml version?>", // refused by every save when only updating parsed it
        "<?xml version=1.0 encoding=utf-8?>",
        "<?xml version=\"1.0\"?>",
        "<?XML version='1.0' standalone='yes' ?>",
        "<?xml version=\"1.0\"\n encoding=\"utf-8\"?>",
    };
    const std::string body = Document(Entries()).substr(Document(Entries()).find("<tarnwick>"));
    for (const std::string& declaration : declarations) {
        SCOPED_TRACE(declaration);
        ExpectKept(declaration + "\n" + body, Defaults());

        AppConfig::AppConfig config;
        Defaults().ApplyTo(config);
        ASSERT_TRUE(AppConfig::WriteAppConfig(&config, false));
        std::string expected = declaration + "\n<tarnwick>\n";
        for (std::size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2)
            expected.insert(at, "\r");
        EXPECT_EQ(ReadSettingsFile().substr(0, expected.size()), expected);
    }
}

TEST_F(SettingsDamagedFile, SaveOnExitKeepsEveryValueAsRead) {
    const auto with = [](auto change) {
        SettingsValues values = Defaults();
        change(values);
        return values;
    };
    struct Case {
        const char* what;
        std::string key, content;
        SettingsValues expected;
        std::string savedContent; // when the saved entry differs from the one read
    } cases[] = {
        {"text before CDATA", "vm_name", "a<![CDATA[b]]>",
         with([](SettingsValues& v) { v.vmName = "ab"; }), ""},
        {"text after CDATA", "vm_name", "<![CDATA[a]]>b",
         with([](SettingsValues& v) { v.vmName = "ab"; }), ""},
        {"text, CDATA, text, element", "vm_name", "x<![CDATA[y]]>z<e/>w",
         with([](SettingsValues& v) { v.vmName = "xyz"; }), ""},
        {"only white space, as references", "vm_name", "&#32;",
         with([](SettingsValues& v) { v.vmName = " "; }), ""},
        {"white space references beside CDATA", "vm_name", "&#9;<![CDATA[x]]>&#10;",
         with([](SettingsValues& v) { v.vmName = "\tx\n"; }), ""},
        {"white space around text", "vm_name", "  a\t ",
         with([](SettingsValues& v) { v.vmName = "  a\t "; }), ""},
        {"an element's text", "vm_name", "<e>a<f/>b</e>",
         with([](SettingsValues& v) { v.vmName = "a"; }), "\r\n\t\t\t<e>a<f/>b</e>\r\n\t\t"},
        {"a comment between texts", "snaps_prefix", "a<!-- c -->b",
         with([](SettingsValues& v) { v.snapsPrefix = "ab"; }), "a<!---->b"},
        {"a number cut by a processing instruction", "snaps_interval", "3<?pi x?>00",
         with([](SettingsValues& v) { v.snapsInterval = 3; }), "3<!---->00"},
        {"a number between elements", "num_snaps", "<e/>7<f>8</f>",
         with([](SettingsValues& v) { v.numSnaps = 7; }), ""},
        {"a number after CDATA", "num_snaps", "<![CDATA[6]]> 5 ",
         with([](SettingsValues& v) { v.numSnaps = 5; }), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectKept(Document(Entries({{c.key, Entry(c.key, c.content)}})), c.expected);

        // Closing the window with save-on-exit off writes the entry back as it was.
        AppConfig::AppConfig config;
        Defaults().ApplyTo(config);
        ASSERT_TRUE(AppConfig::WriteAppConfig(&config, true));
        const std::string saved = Entry(c.key, c.savedContent.empty() ? c.content : c.savedContent);
        EXPECT_NE(ReadSettingsFile().find(saved), std::string::npos) << ReadSettingsFile();
    }
}

} // namespace
