/*
 * Tests ReadAppConfig against settings files written into a data folder that each test owns. Each
 * accepted file is checked for the values read, for a save round trip through
 * ExpectSavesKeepTheRecord, and for the absence of any report. Each refused file is checked for a
 * null result and for the exact reports in order: usually one from a lookup helper, then the
 * reader's own with id 25. Further tests cover how booleans parse, versions, a missing file,
 * things that cannot be read standing in the file's place, the error log itself, and the lookup
 * helpers called directly with bad arguments.
 */
#include "config/SettingsReader.h"

#include "SettingsFiles.h"
#include "common/ErrorLog.h"
#include "common/TempFolder.h"
#include "config/SettingsDocument.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

// Starts from Defaults(), where vbox_path is /opt/vbox, and applies one lambda, so each case
// spells out only the values it changes.
template <class Change> SettingsValues DefaultsWith(Change change) {
    SettingsValues values = Defaults();
    change(values);
    return values;
}

// Each test gets a fresh OwnDataFolder, so a file written by one test is never seen by another;
// NoFileMeansTheBuiltInValues relies on starting with no file at all.
class SettingsReader : public ::testing::Test {
protected:
    OwnDataFolder dataFolder;
};

TEST_F(SettingsReader, AcceptedFiles) {
    struct Case {
        const char* what;
        std::string file;
        SettingsValues expected;
    } cases[] = {
        {"written layout, CR LF", DefaultSettingsText("/opt/vbox"), Defaults()},
        {"byte-order mark", "\xEF\xBB\xBF" + DefaultSettingsText("/opt/vbox"), Defaults()},
        {"LF only", Document(Entries()), Defaults()},
        {"no declaration", Document(Entries()).substr(Document(Entries()).find('\n') + 1),
         Defaults()},
        {"entries reordered",
         Document(Entry("snaps_prefix", "<![CDATA[P]]>") + Entry("vm_name", "<![CDATA[V]]>") +
                  Entry("vbox_path", "<![CDATA[/b]]>") + Entry("snaps_timeout", "11") +
                  Entry("snaps_interval", "12") + Entry("num_snaps", "13") +
                  Entry("is_first_snap_immediate", "1") + Entry("is_save_on_exit", "1")),
         {true, true, 13, 12, 11, "/b", "V", "P"}},
        {"other element names",
         Document(Entries({{"num_snaps", R"(<count name="num_snaps">7</count>)"},
                           {"vm_name", R"(<x name="vm_name" a="b"><![CDATA[Vm]]></x>)"}}),
                  R"(<a type="config" major="2" minor="0" revision="0" build="0"/>)"
                  R"(<b type="app" major="3" minor="1" revision="4" build="1"/>)"),
         DefaultsWith([](SettingsValues& v) {
             // Entries are found by their name attribute whatever the element is called, and
             // versions by type, so <count>, <x>, <a> and <b> are all read. Only settings are
             // compared here; the versions take part in the save round trip.
             v.numSnaps = 7;
             v.vmName = "Vm";
         })},
        {"versions and settings in another order, foreign elements around",
         "<tarnwick><extra>x</extra><settings><other name=\"foreign\">9</other>" + Entries() +
             "</settings><more/><versions><note>n</note>" + ConfigVersionEntry + AppVersionEntry +
             "</versions></tarnwick>",
         Defaults()},
        {"numbers are decimal: a leading zero makes no octal number",
         Document(Entries({{"num_snaps", Entry("num_snaps", "010")},
                           {"snaps_interval", Entry("snaps_interval", "0600")}})),
         DefaultsWith([](SettingsValues& v) {
             // Parsing is decimal: "010" gives ten, not eight, and "0600" gives six hundred, not
             // 384.
             v.numSnaps = 10;
             v.snapsInterval = 600;
         })},
        {"children without a name attribute are skipped",
         Document("<setting>5</setting><setting nam=\"num_snaps\">6</setting>" + Entries()),
         Defaults()},
        {"plain-text values",
         Document(Entries({{"vm_name", Entry("vm_name", "MyVm")},
                           {"vbox_path", Entry("vbox_path", "  /a b &amp; c\t")}})),
         DefaultsWith([](SettingsValues& v) {
             // Plain text without CDATA is taken as it stands, leading and trailing white space
             // included, with &amp; decoded to &.
             v.vmName = "MyVm";
             v.vboxPath = "  /a b & c\t";
         })},
        {"CR LF inside a value becomes LF, as for a text file",
         Document(Entries({{"vm_name", Entry("vm_name", "<![CDATA[a\r\nb\rc]]>")}})),
         DefaultsWith([](SettingsValues& v) { v.vmName = "a\nb\rc"; })},
        {"consecutive CDATA and text children are joined",
         Document(Entries({{"vm_name", Entry("vm_name", "<![CDATA[a]]]]>\n\t<![CDATA[>b]]>")},
                           {"snaps_prefix", Entry("snaps_prefix", "x<![CDATA[y]]>z<e/>w")}})),
         DefaultsWith([](SettingsValues& v) {
             // The first CDATA gives "a]]" and the second ">b", which join to "a]]>b"; the
             // white-space text between the two sections adds nothing.
             v.vmName = "a]]>b";
             // Joining stops at the first element child, so the "w" after <e/> is dropped: x, y
             // and z give "xyz".
             v.snapsPrefix = "xyz";
         })},
        {"comments, processing instructions and a document type",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE tarnwick>\n<!-- top -->\n<?app run?>\n<tarnwick>"
         "<!-- c --><versions><?pi x?>" +
             AppVersionEntry + "<!-- c -->" + ConfigVersionEntry +
             "</versions><settings><!-- c -->" +
             Entries({{"num_snaps", "<setting name=\"num_snaps\"><!-- c -->5</setting>"}}) +
             "</settings></tarnwick><!-- end -->",
         DefaultsWith([](SettingsValues& v) { v.numSnaps = 5; })},
        {"duplicate keys: the first wins",
         Document(Entry("num_snaps", "7") + Entry("vm_name", "<![CDATA[first]]>") + Entries()),
         DefaultsWith([](SettingsValues& v) {
             // The two leading entries come before those from Entries(), so 7 and "first" win over
             // 10 and the empty name.
             v.numSnaps = 7;
             v.vmName = "first";
         })},
        {"character references in numbers",
         Document(Entries({{"num_snaps", Entry("num_snaps", "&#49;&#x32;")}})),
         DefaultsWith([](SettingsValues& v) { v.numSnaps = 12; })},
        {"numbers with white space, sign and trailing text",
         Document(Entries({{"num_snaps", Entry("num_snaps", "\n\t +25 snapshots")},
                           {"snaps_interval", Entry("snaps_interval", "0042s")}})),
         DefaultsWith([](SettingsValues& v) {
             // Leading white space and a plus sign are skipped, and reading stops at the first
             // character that is not a digit: "\n\t +25 snapshots" gives 25, and "0042s" gives 42.
             v.numSnaps = 25;
             v.snapsInterval = 42;
         })},
        {"out-of-range numbers are clamped silently",
         Document(Entries({{"num_snaps", Entry("num_snaps", "9999")},
                           {"snaps_interval", Entry("snaps_interval", "40000")},
                           {"snaps_timeout", Entry("snaps_timeout", "5")}})),
         DefaultsWith([](SettingsValues& v) {
             // 9999 falls to the upper bound of 500 and 40000 to 36000, while 5 rises to the lower
             // bound of 10, all with no report.
             v.numSnaps = 500;
             v.snapsInterval = 36000;
             v.snapsTimeout = 10;
         })},
        // Every case above is a file from before "is_keep_newest" and "keep_newest": they read
        // as their defaults (off, 10), and a save keeps the file without them (on exit).
        {"the later settings as the writer puts them",
         Document(Entries() + Entry("is_keep_newest", "1", "2") + Entry("keep_newest", "3", "2")),
         DefaultsWith([](SettingsValues& v) {
             // Entries with firstinversion 2 follow the eight version-1 entries, in the order the
             // writer uses.
             v.isKeepNewest = true;
             v.keepNewest = 3;
         })},
        {"the later settings anywhere, whatever their firstinversion",
         Document(Entry("keep_newest", "250") + Entries() + Entry("is_keep_newest", "1", "7")),
         DefaultsWith([](SettingsValues& v) {
             // keep_newest comes before all the others and is_keep_newest carries firstinversion
             // 7; both still read normally, because neither the position nor that attribute is
             // checked.
             v.isKeepNewest = true;
             v.keepNewest = 250;
         })},
        {"only one of the later settings", Document(Entries() + Entry("keep_newest", "4", "2")),
         DefaultsWith([](SettingsValues& v) { v.keepNewest = 4; })},
        {"snapshots to keep clamped into 1 to 250",
         Document(Entries() + Entry("is_keep_newest", "1", "2") + Entry("keep_newest", "0", "2")),
         DefaultsWith([](SettingsValues& v) {
             // keep_newest 0 rises to the lower bound of 1, while is_keep_newest is still read as
             // true.
             v.isKeepNewest = true;
             v.keepNewest = 1;
         })},
        {"the settings of version 3 as the writer puts them",
         Document(Entries() + Entry("is_notify_series_end", "0", "3") +
                  Entry("is_describe_snapshots", "1", "3") + Entry("is_take_live", "1", "3") +
                  Entry("is_continue_numbering", "1", "3") + Entry("is_retry_busy", "0", "3")),
         DefaultsWith([](SettingsValues& v) {
             // Each of the five version-3 flags is set to the opposite of its default, so a flag
             // that is not read shows up as a mismatch.
             v.isNotifySeriesEnd = false;
             v.isDescribeSnapshots = true;
             v.isTakeLive = true;
             v.isContinueNumbering = true;
             v.isRetryBusy = false;
         })},
        {"snapshots to keep above the limit",
         Document(Entries() + Entry("keep_newest", "251", "2")),
         DefaultsWith([](SettingsValues& v) { v.keepNewest = 250; })},
        {"lower bounds clamped",
         Document(Entries({{"num_snaps", Entry("num_snaps", "0")},
                           {"snaps_interval", Entry("snaps_interval", "-2147483648")},
                           {"snaps_timeout", Entry("snaps_timeout", "-5")}})),
         DefaultsWith([](SettingsValues& v) {
             // 0 rises to 1 for num_snaps, the most negative int32 rises to 1 for snaps_interval,
             // and -5 rises to 10 for snaps_timeout; -2147483648 still fits in stoi's range.
             v.numSnaps = 1;
             v.snapsInterval = 1;
             v.snapsTimeout = 10;
         })},
    };
    // Every case overwrites the same path, and CaptureReports is scoped to one case, so each
    // case's reports are checked on their own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureReports reports;
        WriteSettingsFile(c.file);
        const std::unique_ptr<AppConfig::AppConfig> config = AppConfig::ReadAppConfig();
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(SettingsValues::Of(*config), c.expected);
        // Whatever the reader takes, a save keeps.
        ExpectSavesKeepTheRecord(*config);
        // Checked after the saves, so neither the read nor either save may report anything.
        EXPECT_TRUE(reports.Reports().empty());
    }
}

// A value is true only when its leading number parses to exactly 1: " 1", "01", "+1", "1x" and
// "\t1\n" all do, while "11", "2", "0" and "-1" parse to other numbers and give false.
TEST_F(SettingsReader, BooleansAreTrueExactlyForOne) {
    struct Case {
        std::string text;
        bool expected;
    } cases[] = {{"2", false}, {"0", false}, {"-1", false}, {"1", true},   {" 1", true},
                 {"01", true}, {"+1", true}, {"1x", true},  {"11", false}, {"\t1\n", true}};
    for (const Case& c : cases) {
        CaptureReports reports;
        // Both booleans get the same text, so each case checks two settings read the same way.
        WriteSettingsFile(Document(
            Entries({{"is_save_on_exit", Entry("is_save_on_exit", c.text)},
                     {"is_first_snap_immediate", Entry("is_first_snap_immediate", c.text)}})));
        const std::unique_ptr<AppConfig::AppConfig> config = AppConfig::ReadAppConfig();
        ASSERT_NE(config, nullptr) << '"' << c.text << '"';
        EXPECT_EQ(config->GetIsSaveOnExit(), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(config->GetIsFirstSnapImmediate(), c.expected) << '"' << c.text << '"';
        EXPECT_TRUE(reports.Reports().empty());
    }
}

TEST_F(SettingsReader, VersionsComeFromTheFile) {
    CaptureReports reports;
    WriteSettingsFile(Document(
        Entries(), R"(<version type="app" major="2" minor="7" revision="1" build="99" full="x"/>)"
                   R"(<version type="config" major="3" minor="0" revision="2" build="0"/>)"));
    const std::unique_ptr<AppConfig::AppConfig> config = AppConfig::ReadAppConfig();
    ASSERT_NE(config, nullptr);
    // The full attribute "x" is ignored; the text is built from the four part attributes, here 2,
    // 7, 1 and 99.
    EXPECT_EQ(config->GetAppVersion().GetFullVersion(), "2.7.1.99");
    EXPECT_EQ(config->GetConfigVersion().GetFullVersion(), "3.0.2.0");
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(SettingsReader, NoFileMeansTheBuiltInValues) {
    CaptureReports reports;
    // With no file the reader returns a record with the built-in values, not null, and reports
    // nothing.
    const std::unique_ptr<AppConfig::AppConfig> config = AppConfig::ReadAppConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->GetNumSnaps(), 10);
    EXPECT_EQ(config->GetSnapsPrefix(), "Snapshot_");
    EXPECT_TRUE(reports.Reports().empty());
    EXPECT_FALSE(std::filesystem::exists(SettingsFilePath())); // nothing is created
}

// What stands in the file's place but cannot be read as it is refused by name and left alone:
// taking the built-in values instead would run a series nobody asked for, and a save would
// replace what the user has there.
TEST_F(SettingsReader, WhatIsNoReadableFileIsRefusedNamingThePathAndLeftAsItIs) {
    const std::string path = SettingsFilePath();
    {
        SCOPED_TRACE("a folder");
        // create_directories puts a folder at the settings file's own path, which the reader must
        // refuse.
        std::filesystem::create_directories(path);
        ExpectRefusedAndKept(path, "it is a folder, not a file");
        // Removed again so that the next block can write a regular file at the same path.
        std::filesystem::remove(path);
    }
    {
        SCOPED_TRACE("a file larger than the limit");
        // The document plus 4 MiB of spaces is larger than the limit by exactly the document's
        // size.
        WriteSettingsFile(Document(Entries()) + std::string(4 * 1024 * 1024, ' '));
        ExpectRefusedAndKept(path, "it is larger than 4 MiB");
    }
    {
        SCOPED_TRACE("a file just within the limit");
        const std::string document = Document(Entries());
        // Padding to exactly 4 * 1024 * 1024 = 4194304 bytes is accepted, so a file exactly at the
        // limit is read and only a larger one is refused.
        WriteSettingsFile(document + std::string(4 * 1024 * 1024 - document.size(), ' '));
        CaptureReports reports;
        EXPECT_NE(AppConfig::ReadAppConfig(), nullptr);
        EXPECT_TRUE(reports.Reports().empty());
    }
}

TEST_F(SettingsReader, RefusedFiles) {
    const std::string read = "AppConfig::ReadAppConfig";
    const std::string retrieve = "AppConfig::RetrieveSettingValue";
    const std::string version = "AppConfig::RetrieveVersionValue";
    // An empty replacement drops the key's entry. The id of the inner report depends on the
    // setting, so it is passed in.
    const auto withoutKey = [&](const std::string& key, std::int32_t id) {
        return std::pair{Document(Entries({{key, ""}})),
                         std::vector<LoggedError>{
                             {id, ExceptionReport(retrieve, "Could not find \"" + key +
                                                                "\" setting in parsed XML.")},
                             {25, ExceptionReport(read, "Could not retrieve \"" + key + "\".")}}};
    };
    // versions replaces the whole content of the versions element, so a case can leave out, rename
    // or corrupt either entry.
    const auto withVersions = [&](const std::string& versions, std::int32_t id,
                                  const std::string& detail, const std::string& readDetail) {
        return std::pair{Document(Entries(), versions),
                         std::vector<LoggedError>{{id, ExceptionReport(version, detail)},
                                                  {25, ExceptionReport(read, readDetail)}}};
    };
    const auto appWithout = [&](const std::string& part) {
        std::string entry = AppVersionEntry;
        // Prefixes the attribute name with x, so major="1" becomes xmajor="1": the part is missing
        // while the element stays well formed.
        entry.replace(entry.find(part + "=\""), part.size(), "x" + part);
        return withVersions(entry + ConfigVersionEntry, 30, "Missing version part : " + part + ".",
                            "Cannot retrieve app version.");
    };
    // Swaps in one entry with the given content, which must fail to convert; detail is the inner
    // report's text.
    const auto badNumber = [&](const std::string& key, const std::string& content, std::int32_t id,
                               const std::string& detail) {
        return std::pair{Document(Entries({{key, Entry(key, content)}})),
                         std::vector<LoggedError>{
                             {id, ExceptionReport(retrieve, detail)},
                             {25, ExceptionReport(read, "Could not retrieve \"" + key + "\".")}}};
    };

    // Parser errors such as "expected <" and "unexpected end of data" reach the caller only as the
    // detail of the reader's id-25 report, with no inner report. Lookup failures come first with
    // their own id. Numbers are not accepted inside CDATA, and text settings are not accepted
    // without a child node.
    struct Case {
        const char* what;
        std::pair<std::string, std::vector<LoggedError>> fileAndReports;
    } cases[] = {
        {"empty file", {"", {{25, ExceptionReport(read, "Could not find \"tarnwick\" node.")}}}},
        {"only a byte-order mark",
         {"\xEF\xBB\xBF", {{25, ExceptionReport(read, "Could not find \"tarnwick\" node.")}}}},
        {"not XML", {"hello", {{25, ExceptionReport(read, "expected <")}}}},
        {"cut short",
         {DefaultSettingsText("/x").substr(0, DefaultSettingsText("/x").find("<setting ")),
          {{25, ExceptionReport(read, "unexpected end of data")}}}},
        {"unquoted attribute",
         {"<tarnwick a=1></tarnwick>", {{25, ExceptionReport(read, "expected ' or \"")}}}},
        {"another root",
         {"<other/>", {{25, ExceptionReport(read, "Could not find \"tarnwick\" node.")}}}},
        {"no versions",
         {"<tarnwick><settings>" + Entries() + "</settings></tarnwick>",
          {{25, ExceptionReport(read, "Could not find \"versions\" node.")}}}},
        {"no app version",
         withVersions(ConfigVersionEntry, 30, "Could not find \"app\" version type in parsed XML.",
                      "Cannot retrieve app version.")},
        {"no config version",
         withVersions(AppVersionEntry, 30, "Could not find \"config\" version type in parsed XML.",
                      "Cannot retrieve config version.")},
        {"no major", appWithout("major")},
        {"no minor", appWithout("minor")},
        {"no revision", appWithout("revision")},
        {"no build", appWithout("build")},
        {"version part not a number",
         withVersions(R"(<version type="app" major="one" minor="0" revision="0" build="0"/>)" +
                          ConfigVersionEntry,
                      30, "invalid stoi argument", "Cannot retrieve app version.")},
        {"app version refused",
         {Document(Entries(),
                   R"(<version type="app" major="0" minor="0" revision="0" build="1"/>)" +
                       ConfigVersionEntry),
          {{3, ExceptionReport("Version::Version::SetVersion", "Invalid version part.")},
           {25, ExceptionReport(read, "Could not obtain app version from config document.")}}}},
        {"config version refused",
         {Document(Entries(),
                   AppVersionEntry +
                       R"(<version type="config" major="1" minor="-1" revision="0" build="0"/>)"),
          {{3, ExceptionReport("Version::Version::SetVersion", "Invalid version part.")},
           {25, ExceptionReport(read, "Could not obtain config version from config document.")}}}},
        {"no settings",
         {"<tarnwick><versions>" + AppVersionEntry + ConfigVersionEntry + "</versions></tarnwick>",
          {{25, ExceptionReport(read, "Could not find \"settings\" node.")}}}},
        {"no is_save_on_exit", withoutKey("is_save_on_exit", 26)},
        {"no is_first_snap_immediate", withoutKey("is_first_snap_immediate", 26)},
        {"no num_snaps", withoutKey("num_snaps", 27)},
        {"no snaps_interval", withoutKey("snaps_interval", 27)},
        {"no snaps_timeout", withoutKey("snaps_timeout", 27)},
        {"no vbox_path", withoutKey("vbox_path", 29)},
        {"no vm_name", withoutKey("vm_name", 29)},
        {"no snaps_prefix", withoutKey("snaps_prefix", 29)},
        {"boolean \"true\"", badNumber("is_save_on_exit", "true", 26, "invalid stoi argument")},
        {"empty number", badNumber("snaps_timeout", "", 27, "invalid stoi argument")},
        {"number in CDATA", badNumber("num_snaps", "<![CDATA[5]]>", 27, "invalid stoi argument")},
        {"number too big",
         badNumber("snaps_interval", "2147483648", 27, "stoi argument out of range")},
        {"empty text element", badNumber("vm_name", "", 29, "Could not find CDATA node.")},
        // A later setting may be missing, but one that is there reads like the others.
        {"keep newest \"yes\"",
         {Document(Entries() + Entry("is_keep_newest", "yes", "2")),
          {{26, ExceptionReport(retrieve, "invalid stoi argument")},
           {25, ExceptionReport(read, "Could not retrieve \"is_keep_newest\".")}}}},
        {"snapshots to keep without a number",
         {Document(Entries() + Entry("keep_newest", "<![CDATA[5]]>", "2")),
          {{27, ExceptionReport(retrieve, "invalid stoi argument")},
           {25, ExceptionReport(read, "Could not retrieve \"keep_newest\".")}}}},
        {"retry busy \"on\"",
         {Document(Entries() + Entry("is_retry_busy", "on", "3")),
          {{26, ExceptionReport(retrieve, "invalid stoi argument")},
           {25, ExceptionReport(read, "Could not retrieve \"is_retry_busy\".")}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureReports reports;
        WriteSettingsFile(c.fileAndReports.first);
        // Every refused file yields null, and the expected reports then follow in order.
        EXPECT_EQ(AppConfig::ReadAppConfig(), nullptr);
        ExpectReports(reports.Reports(), c.fileAndReports.second);
    }
}

TEST_F(SettingsReader, ReportsReachTheErrorLog) {
    // The log is removed first and no CaptureReports is active, so LoggedErrors() holds exactly
    // this read's two reports, in order.
    RemoveErrorLog();
    WriteSettingsFile(Document(Entries({{"snaps_timeout", ""}})));
    EXPECT_EQ(AppConfig::ReadAppConfig(), nullptr);
    ExpectReports(LoggedErrors(),
                  {{27, ExceptionReport("AppConfig::RetrieveSettingValue",
                                        "Could not find \"snaps_timeout\" setting in parsed XML.")},
                   {25, ExceptionReport("AppConfig::ReadAppConfig",
                                        "Could not retrieve \"snaps_timeout\".")}});
}

TEST_F(SettingsReader, LookupsCheckTheirArguments) {
    // Parses a small document directly with SettingsDocument so that the lookup helpers can be
    // called without the reader.
    AppConfig::SettingsDocument parsed(
        "<settings><a name=\"k\">5</a><empty name=\"e\"/></settings>");
    const AppConfig::XmlNode* settings = parsed.Document().first_node();
    // The "empty" element has no children, which gives both the zero-child count and the lookup
    // failure for "e" further down.
    const AppConfig::XmlNode* empty = settings->first_node("empty");

    CaptureReports reports;
    // With valid nodes these helpers report nothing: a childless node gives null and 0, and names
    // match case-sensitively, so "K" finds nothing.
    EXPECT_EQ(AppConfig::XmlGetFirstChildWithAttr(empty, "name", "k"), nullptr);
    EXPECT_EQ(AppConfig::XmlGetNumChildren(empty), 0);
    EXPECT_EQ(AppConfig::XmlGetNumChildren(settings), 2);
    EXPECT_EQ(AppConfig::XmlGetFirstChildWithAttr(settings, "name", "k"), settings->first_node());
    EXPECT_EQ(AppConfig::XmlGetFirstChildWithAttr(settings, "name", "K"), nullptr);
    EXPECT_TRUE(reports.Reports().empty());

    // Sentinel values that each failing call must leave unchanged, checked once all the calls have
    // run.
    std::int32_t number = -3;
    bool flag = true;
    std::string string = "unchanged";
    Version version;
    EXPECT_EQ(AppConfig::XmlGetFirstChildWithAttr(nullptr, "name", "k"), nullptr);
    EXPECT_EQ(AppConfig::XmlGetNumChildren(nullptr), 0);
    EXPECT_FALSE(AppConfig::RetrieveSettingValue(nullptr, "k", &number));
    EXPECT_FALSE(AppConfig::RetrieveSettingValue(settings, "k", static_cast<bool*>(nullptr)));
    EXPECT_FALSE(AppConfig::RetrieveSettingValue(settings, "e", &string)); // no child node
    EXPECT_EQ(string, "unchanged");
    // "k" holds the plain text 5 without CDATA, and a string setting still accepts it.
    EXPECT_TRUE(AppConfig::RetrieveSettingValue(settings, "k", &string));
    EXPECT_FALSE(AppConfig::RetrieveSettingValue(settings, "missing", &flag));
    EXPECT_FALSE(AppConfig::RetrieveVersionValue(nullptr, "app", &version));
    EXPECT_FALSE(AppConfig::RetrieveVersionValue(settings, "app", nullptr));
    EXPECT_EQ(number, -3);
    EXPECT_TRUE(flag);
    EXPECT_EQ(string, "5"); // plain text as the first child
    // One report per failing call, in call order; the successful string lookup adds none.
    ExpectReports(
        reports.Reports(),
        {{38, ExceptionReport("AppConfig::XmlGetFirstChildWithAttr", "Invalid XML node parent.")},
         {39, ExceptionReport("AppConfig::XmlGetNumChildren", "Invalid XML node.")},
         {27, ExceptionReport("AppConfig::RetrieveSettingValue", "Invalid XML node parent.")},
         {26, ExceptionReport("AppConfig::RetrieveSettingValue", "Invalid value pointer.")},
         {29, ExceptionReport("AppConfig::RetrieveSettingValue", "Could not find CDATA node.")},
         {26, ExceptionReport("AppConfig::RetrieveSettingValue",
                              "Could not find \"missing\" setting in parsed XML.")},
         {30, ExceptionReport("AppConfig::RetrieveVersionValue", "Invalid XML node parent.")},
         {30, ExceptionReport("AppConfig::RetrieveVersionValue", "Invalid version instance.")}});
}

} // namespace
