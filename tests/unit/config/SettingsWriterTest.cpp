/*
 * Checks AppConfig::WriteAppConfig against settings files of many shapes, each test in the
 * fixture's own data folder with error reports captured. A parsable file with the expected layout
 * is updated: foreign elements and settings stay, versions are left as they are, missing settings
 * are appended, and the text comes out tab-indented with CRLF line ends. Whether the record's
 * values replace the file's depends on the exiting flag and save-on-exit. Other shapes are
 * replaced by a fresh file, while unparsable text is left byte for byte with a report. The last
 * tests cover argument checks of the document helpers and that file permissions are kept.
 */
#include "config/SettingsWriter.h"

#include "SettingsFiles.h"
#include "common/ErrorLog.h"
#include "common/TempFolder.h"
#include "common/TestPlatform.h"
#include "config/SettingsReader.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

// A record whose every setting differs from the defaults.
// Every setting away from its default, so a setting that is not written or read shows.
const SettingsValues Saved{true, true, 20,    30,   40,   "/new", "NewVm", "New_",
                           true, 3,    false, true, true, true,   false};

// Members are built in declaration order before SetUp runs, so each test starts with Saved applied
// to the record, and reports from the whole test are held for the final checks.
class SettingsWriterTest : public ::testing::Test {
protected:
    void SetUp() override { Saved.ApplyTo(config); }
    OwnDataFolder dataFolder;
    AppConfig::AppConfig config;
    CaptureReports reports;
};

// The expected text shows that the XML comment is dropped, the second vm_name entry is gone, the
// foreign setting stays first and the known settings follow in the writer's own order. String
// values get CDATA on a line of their own, and the seven settings the file lacked are appended
// with firstinversion 2 or 3.
TEST_F(SettingsWriterTest, UpdatesInPlaceKeepingWhatItDoesNotWrite) {
    WriteSettingsFile(R"(<?xml version="1.0" encoding="utf-8"?>
<tarnwick>
  <extra a="1">keep &amp; more</extra>
  <!-- a comment -->
  <versions>
    <version type="app" major="2" minor="0" revision="0" build="1" full="2.0.0.1"/>
    <version type="config" major="1" minor="3" revision="0" build="0" full="1.3.0.0"/>
  </versions>
  <settings>
    <setting name="num_snaps" firstinversion="1">13</setting>
    <setting name="foreign" firstinversion="4">9</setting>
    <setting name="is_save_on_exit" firstinversion="1">0</setting>
    <setting name="is_first_snap_immediate" firstinversion="1">0</setting>
    <setting name="snaps_interval" firstinversion="1">300</setting>
    <setting name="snaps_timeout" firstinversion="1">60</setting>
    <setting name="vbox_path" firstinversion="1"><![CDATA[/old]]></setting>
    <setting name="vm_name" firstinversion="1">MyVm</setting>
    <setting name="vm_name" firstinversion="1">stale duplicate</setting>
    <setting name="snaps_prefix" firstinversion="1"><![CDATA[Old_]]></setting>
  </settings>
  <tail/>
</tarnwick>
)");
    // Not exiting, so every value of the record replaces the file's one (see the overwrite table
    // below).
    ASSERT_TRUE(AppConfig::WriteAppConfig(&config, false));
    EXPECT_EQ(
        ReadSettingsFile(),
        CrLfLines({
            R"(<?xml version="1.0" encoding="utf-8"?>)",
            R"(<tarnwick>)",
            R"(	<extra a="1">keep &amp; more</extra>)",
            R"(	<versions>)",
            R"(		<version type="app" major="2" minor="0" revision="0" build="1" full="2.0.0.1"/>)",
            R"(		<version type="config" major="1" minor="3" revision="0" build="0" full="1.3.0.0"/>)",
            R"(	</versions>)",
            R"(	<settings>)",
            R"(		<setting name="foreign" firstinversion="4">9</setting>)",
            R"(		<setting name="is_save_on_exit" firstinversion="1">1</setting>)",
            R"(		<setting name="is_first_snap_immediate" firstinversion="1">1</setting>)",
            R"(		<setting name="num_snaps" firstinversion="1">20</setting>)",
            R"(		<setting name="snaps_interval" firstinversion="1">30</setting>)",
            R"(		<setting name="snaps_timeout" firstinversion="1">40</setting>)",
            R"(		<setting name="vbox_path" firstinversion="1">)",
            R"(			<![CDATA[/new]]>)",
            R"(		</setting>)",
            R"(		<setting name="vm_name" firstinversion="1">)",
            R"(			<![CDATA[NewVm]]>)",
            R"(		</setting>)",
            R"(		<setting name="snaps_prefix" firstinversion="1">)",
            R"(			<![CDATA[New_]]>)",
            R"(		</setting>)",
            R"(		<setting name="is_keep_newest" firstinversion="2">1</setting>)",
            R"(		<setting name="keep_newest" firstinversion="2">3</setting>)",
            R"(		<setting name="is_notify_series_end" firstinversion="3">0</setting>)",
            R"(		<setting name="is_describe_snapshots" firstinversion="3">1</setting>)",
            R"(		<setting name="is_take_live" firstinversion="3">1</setting>)",
            R"(		<setting name="is_continue_numbering" firstinversion="3">1</setting>)",
            R"(		<setting name="is_retry_busy" firstinversion="3">0</setting>)",
            R"(	</settings>)",
            R"(	<tail/>)",
            R"(</tarnwick>)",
            "",
        }));
    // Reading the rewritten file back proves that each value was written in a form the reader
    // accepts, not just as the expected text.
    const std::unique_ptr<AppConfig::AppConfig> read = AppConfig::ReadAppConfig();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(SettingsValues::Of(*read), Saved);
    EXPECT_EQ(read->GetAppVersion().GetFullVersion(), "2.0.0.1"); // never rewritten
    EXPECT_EQ(read->GetConfigVersion().GetFullVersion(), "1.3.0.0");
    EXPECT_TRUE(reports.Reports().empty());
}

// In the table, overwrite is false only when exiting with save-on-exit off. In that case
// is_save_on_exit is still written, but the other entries keep the file's values.
TEST_F(SettingsWriterTest, OverwriteDependsOnExitingAndSaveOnExit) {
    // The file lacks "snaps_timeout": it is appended whatever `overwrite` is.
    const std::string old = DefaultSettingsText("/old");
    // Cuts the whole snaps_timeout line: from the two tabs that start it through its newline, so
    // the rest of the file is untouched.
    const std::size_t timeoutAt = old.find("\t\t<setting name=\"snaps_timeout\"");
    const std::string withoutTimeout =
        old.substr(0, timeoutAt) + old.substr(old.find('\n', timeoutAt) + 1);
    struct Case {
        bool isExiting, isSaveOnExit, overwrite;
    } cases[] = {
        {false, false, true}, {false, true, true}, {true, true, true}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "exiting " << c.isExiting << ", save on exit " << c.isSaveOnExit);
        WriteSettingsFile(withoutTimeout);
        config.SetIsSaveOnExit(c.isSaveOnExit);
        ASSERT_TRUE(AppConfig::WriteAppConfig(&config, c.isExiting));
        SettingsValues expected = Saved;
        expected.isSaveOnExit = c.isSaveOnExit;
        // DefaultSettingsText("/old") holds defaults with that path, so kept entries read back as
        // defaults except vboxPath, the save-on-exit flag just written and the appended timeout.
        if (!c.overwrite) {
            expected = SettingsValues{};
            expected.vboxPath = "/old";
            expected.isSaveOnExit = c.isSaveOnExit;
            expected.snapsTimeout = Saved.snapsTimeout;
        }
        const std::unique_ptr<AppConfig::AppConfig> read = AppConfig::ReadAppConfig();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(SettingsValues::Of(*read), expected);
        // Order is compared by the first position of each quoted name in the saved text.
        if (!c.overwrite) { // the kept entries stay where they were
            const std::string text = ReadSettingsFile();
            EXPECT_LT(text.find("\"is_first_snap_immediate\""), text.find("\"is_save_on_exit\""));
            EXPECT_LT(text.find("\"is_save_on_exit\""), text.find("\"snaps_timeout\""));
        }
    }
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(SettingsWriterTest, AFileFromVersionOneGainsTheLaterSettingsOnlyWhenAllAreSaved) {
    const std::vector<std::string> head = {
        R"(<?xml version="1.0" encoding="utf-8"?>)",
        R"(<tarnwick>)",
        R"(	<versions>)",
        R"(		<version type="app" major="1" minor="0" revision="0" build="15" full="1.0.0.15"/>)",
        R"(		<version type="config" major="1" minor="0" revision="0" build="0" full="1.0.0.0"/>)",
        R"(	</versions>)",
        R"(	<settings>)",
    };
    const std::vector<std::string> tail = {R"(	</settings>)", R"(</tarnwick>)", ""};
    // The three-line form the writer uses for string settings: the tag on one line, the CDATA one
    // tab deeper, then the closing tag.
    const auto text = [](const std::string& name, const std::string& value) {
        return std::vector<std::string>{"\t\t<setting name=\"" + name + R"(" firstinversion="1">)",
                                        "\t\t\t<![CDATA[" + value + "]]>", "\t\t</setting>"};
    };
    // Builds a whole expected file from the shared head and tail, with the given entries in order
    // between them, joined as CrLfLines does for the first test.
    const auto file = [&](const std::vector<std::vector<std::string>>& settings) {
        std::vector<std::string> lines = head;
        for (const auto& entry : settings)
            lines.insert(lines.end(), entry.begin(), entry.end());
        lines.insert(lines.end(), tail.begin(), tail.end());
        return CrLfLines(lines);
    };
    // The one-line form for numbers and flags; firstinversion defaults to "1", and the later
    // settings pass "2" or "3".
    const auto entry = [](const std::string& name, const std::string& value,
                          const std::string& version = "1") {
        return std::vector<std::string>{"\t\t<setting name=\"" + name + "\" firstinversion=\"" +
                                        version + "\">" + value + "</setting>"};
    };
    // Every setting saved: the first eight in place with the record's values, then the later ones.
    const std::string allSaved =
        file({entry("is_save_on_exit", "1"), entry("is_first_snap_immediate", "1"),
              entry("num_snaps", "20"), entry("snaps_interval", "30"), entry("snaps_timeout", "40"),
              text("vbox_path", "/new"), text("vm_name", "NewVm"), text("snaps_prefix", "New_"),
              entry("is_keep_newest", "1", "2"), entry("keep_newest", "3", "2"),
              entry("is_notify_series_end", "0", "3"), entry("is_describe_snapshots", "1", "3"),
              entry("is_take_live", "1", "3"), entry("is_continue_numbering", "1", "3"),
              entry("is_retry_busy", "0", "3")});
    // Closing with save-on-exit off records that choice alone, at the end of the settings.
    const std::string onlySaveOnExit = file(
        {entry("is_first_snap_immediate", "0"), entry("num_snaps", "10"),
         entry("snaps_interval", "300"), entry("snaps_timeout", "60"), text("vbox_path", "/old"),
         text("vm_name", ""), text("snaps_prefix", "Snapshot_"), entry("is_save_on_exit", "0")});
    struct Case {
        bool isExiting, isSaveOnExit;
        // A reference to one of the two texts above, which outlive the loop that reads it.
        const std::string& expected;
    } cases[] = {{false, true, allSaved}, {true, true, allSaved}, {true, false, onlySaveOnExit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "exiting " << c.isExiting << ", save on exit " << c.isSaveOnExit);
        WriteSettingsFile(VersionOneSettingsText("/old"));
        config.SetIsSaveOnExit(c.isSaveOnExit);
        ASSERT_TRUE(AppConfig::WriteAppConfig(&config, c.isExiting));
        EXPECT_EQ(ReadSettingsFile(), c.expected);
        const std::unique_ptr<AppConfig::AppConfig> read = AppConfig::ReadAppConfig();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetAppVersion().GetFullVersion(), "1.0.0.15");
    }
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(SettingsWriterTest, MissingPartsAreAddedFromTheRecord) {
    WriteSettingsFile("<?xml version=\"1.0\"?><tarnwick><versions><version type=\"config\" "
                      "major=\"7\" minor=\"0\" revision=\"0\" build=\"0\"/></versions></tarnwick>");
    ASSERT_TRUE(AppConfig::WriteAppConfig(&config, false));
    const std::unique_ptr<AppConfig::AppConfig> read = AppConfig::ReadAppConfig();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(SettingsValues::Of(*read), Saved);
    EXPECT_EQ(read->GetAppVersion().GetFullVersion(), "2.0.0.0");
    EXPECT_EQ(read->GetConfigVersion().GetFullVersion(), "7.0.0.0");
    EXPECT_NE(ReadSettingsFile().find("\t<versions>\r\n\t\t<version type=\"config\" major=\"7\" "
                                      "minor=\"0\" revision=\"0\" build=\"0\"/>\r\n\t\t<version "
                                      "type=\"app\" major=\"2\""),
              std::string::npos);
    EXPECT_TRUE(reports.Reports().empty());
}

// None of these is a declaration followed by a single tarnwick root, so each is replaced by
// exactly the default text; the foreign setting in body is not carried over.
TEST_F(SettingsWriterTest, OtherShapesAreReplacedByAFreshFile) {
    const std::string body = "<tarnwick><versions/><settings><setting name=\"foreign\">1</setting>"
                             "</settings></tarnwick>";
    const std::string cases[] = {
        body,                                                 // no declaration
        "<?xml version=\"1.0\"?>" + body + "<second/>",       // a second top-level element
        "<?xml version=\"1.0\"?><other>" + body + "</other>", // another root
        "<?xml version=\"1.0\"?>",                            // no root at all
        "",                                                   // empty file
        "<tarnwick/><?xml version=\"1.0\"?>",                 // declaration not first
    };
    // Default values except the path, so the fresh file must equal DefaultSettingsText("/v").
    SettingsValues values;
    values.vboxPath = "/v";
    values.ApplyTo(config);
    for (const std::string& file : cases) {
        WriteSettingsFile(file);
        ASSERT_TRUE(AppConfig::WriteAppConfig(&config, true)) << file;
        EXPECT_EQ(ReadSettingsFile(), DefaultSettingsText("/v")) << file;
    }
    EXPECT_TRUE(reports.Reports().empty());
}

// Each text fails to parse: plain text, a document cut off after a byte-order mark, and an
// unquoted attribute value. The save returns false, the file keeps every byte, and one report
// carries the parser's own message.
TEST_F(SettingsWriterTest, UnparsableFileStaysByteIdentical) {
    const std::pair<std::string, std::string> cases[] = {
        {"not xml", "expected <"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<tarnwick>\r\n\t<versions>",
         "unexpected end of data"},
        {"<?xml version=\"1.0\"?><tarnwick a=1/>", "expected ' or \""},
    };
    for (const auto& [file, parserMessage] : cases) {
        // A capture for this case only, so each case's single report is checked on its own.
        CaptureReports caught;
        WriteSettingsFile(file);
        EXPECT_FALSE(AppConfig::WriteAppConfig(&config, false));
        EXPECT_EQ(ReadSettingsFile(), file);
        ExpectReports(caught.Reports(),
                      {{36, ExceptionReport("AppConfig::WriteAppConfig", parserMessage)}});
    }
}

// The expected reports are checked in the order they were logged. When the data folder lookup
// fails, the report of AppConfig::GetAppDataPath comes before the one of its caller.
TEST_F(SettingsWriterTest, FailuresReportInnermostFirst) {
    // No record.
    EXPECT_FALSE(AppConfig::WriteAppConfig(nullptr, false));
    EXPECT_FALSE(AppConfig::WriteNewAppConfig(nullptr));
    // A folder in the file's place: it cannot be read, so nothing takes its place.
    const std::string folder = std::filesystem::path(SettingsFilePath()).parent_path().string();
    // Creates a folder at the settings file's own path, so reading it must fail before anything is
    // written. The loop below then checks that no .tmp entry was left beside it.
    std::filesystem::create_directories(SettingsFilePath());
    EXPECT_FALSE(AppConfig::WriteAppConfig(&config, false));
    EXPECT_TRUE(std::filesystem::is_directory(SettingsFilePath()));
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_NE(entry.path().extension(), ".tmp") << "left behind: " << entry.path();
    std::vector<LoggedError> expected = {
        {36, ExceptionReport("AppConfig::WriteAppConfig", "Could not retrieve app config.")},
        {37, ExceptionReport("AppConfig::WriteNewAppConfig", "Could not retrieve app config.")},
        {36, ExceptionReport("AppConfig::WriteAppConfig",
                             "The settings file \"" + SettingsFilePath() +
                                 "\" cannot be read: it is a folder, not a file.")}};
    // No data folder (no test can make Windows' known-folder query fail).
    if (!OnWindows) {
        // A relative XDG_DATA_HOME and no HOME give no folder to use for this block, so the path
        // lookup fails.
        ScopedEnv dataHome("XDG_DATA_HOME", "relative");
        ScopedEnv home("HOME", nullptr);
        EXPECT_FALSE(AppConfig::WriteAppConfig(&config, false));
        expected.push_back(
            {23, ExceptionReport("AppConfig::GetAppDataPath",
                                 "Failed to obtain user local app data directory path.")});
        expected.push_back(
            {36, ExceptionReport("AppConfig::WriteAppConfig", "Could not get config file path.")});
    }
    ExpectReports(reports.Reports(), expected);
}

// Each call has one bad argument: a null document or node, or an empty name or value. None adds
// anything, as the two null checks on first attribute and first child show. Four calls after the
// attribute ones give five reports, so one of them reports twice.
TEST_F(SettingsWriterTest, DocumentFunctionsCheckTheirArguments) {
    AppConfig::XmlDocument document;
    AppConfig::XmlNode* settings = document.allocate_node(rapidxml::node_element, "settings");
    document.append_node(settings);
    AppConfig::XmlNode* element = document.allocate_node(rapidxml::node_element, "e");

    EXPECT_FALSE(AppConfig::AppendAllocateAttribute(nullptr, element, "n", "v"));
    EXPECT_FALSE(AppConfig::AppendAllocateAttribute(&document, nullptr, "n", "v"));
    EXPECT_FALSE(AppConfig::AppendAllocateAttribute(&document, element, "", "v"));
    EXPECT_FALSE(AppConfig::AppendAllocateAttribute(&document, element, "n", ""));
    EXPECT_EQ(element->first_attribute(), nullptr);
    EXPECT_FALSE(AppConfig::AppendSettingsNode(nullptr, settings, "k", true));
    EXPECT_FALSE(AppConfig::AppendSettingsNode(&document, nullptr, "k", std::int32_t{1}));
    EXPECT_FALSE(AppConfig::AppendSettingsNode(&document, settings, "", std::string("v")));
    EXPECT_FALSE(AppConfig::UpdateSettingsNodeValue(&document, settings, false, "", false));
    EXPECT_EQ(settings->first_node(), nullptr);
    ExpectReports(
        reports.Reports(),
        {{22, ExceptionReport("AppConfig::AppendAllocateAttribute", "Invalid XML document.")},
         {22, ExceptionReport("AppConfig::AppendAllocateAttribute", "Invalid XML node.")},
         {22, ExceptionReport("AppConfig::AppendAllocateAttribute", "Invalid attribute name.")},
         {22, ExceptionReport("AppConfig::AppendAllocateAttribute", "Invalid attribute value.")},
         {18, ExceptionReport("AppConfig::AppendSettingsNode", "Invalid XML document.")},
         {19, ExceptionReport("AppConfig::AppendSettingsNode", "Invalid settings XML node.")},
         {21, ExceptionReport("AppConfig::AppendSettingsNode", "Invalid setting name.")},
         {18, ExceptionReport("AppConfig::AppendSettingsNode", "Invalid setting name.")},
         {32, ExceptionReport("AppConfig::UpdateSettingsNodeValue", "Could not set setting : .")}});
}

// The file is set to 0640 before the save and must still have exactly those bits afterwards,
// including set-id and sticky bits through the 07777 mask; the values read back prove the save
// itself happened.
TEST_F(SettingsWriterTest, KeepsTheFilePermissions) {
    if (OnWindows)
        GTEST_SKIP() << "POSIX permission bits; Windows keeps the file's attributes "
                        "(AtomicFileTest_win32)";
    WriteSettingsFile(DefaultSettingsText("/old"));
    ASSERT_EQ(::chmod(SettingsFilePath().c_str(), 0640), 0);
    ASSERT_TRUE(AppConfig::WriteAppConfig(&config, false));
    struct stat info {};
    ASSERT_EQ(::stat(SettingsFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(SettingsValues::Of(*AppConfig::ReadAppConfig()), Saved);
}

} // namespace
