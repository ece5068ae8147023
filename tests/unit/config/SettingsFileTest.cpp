// The file as the writer lays it out and the reader takes it back.

#include "SettingsFiles.h"
#include "common/ErrorLog.h"
#include "common/TempFolder.h"
#include "config/SettingDefaults.h"
#include "config/SettingsReader.h"
#include "config/SettingsWriter.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    OwnDataFolder dataFolder;
    CaptureReports reports;
};

TEST_F(SettingsFileTest, DefaultRecordWritesTheGoldenFileAndReadsItBack) {
    AppConfig::AppConfig config;
    SettingsValues values;
    values.vboxPath = R"(C:\Program Files\Oracle\VirtualBox)";
    values.ApplyTo(config);

    ASSERT_TRUE(AppConfig::WriteAppConfig(&config, false)); // no file yet: a new document
    // The golden file, as the fixture spells it out line by line.
    const std::string golden = DefaultSettingsText(R"(C:\Program Files\Oracle\VirtualBox)");
    EXPECT_EQ(ReadSettingsFile(), golden);

    // Saving again updates the file in place and changes nothing.
    ASSERT_TRUE(AppConfig::WriteAppConfig(&config, false));
    EXPECT_EQ(ReadSettingsFile(), golden);

    const std::unique_ptr<AppConfig::AppConfig> read = AppConfig::ReadAppConfig();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(SettingsValues::Of(*read), values);
    EXPECT_EQ(read->GetAppVersion().GetFullVersion(), "2.0.0.0");
    EXPECT_EQ(read->GetConfigVersion().GetFullVersion(), "1.0.0.0");
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(SettingsFileTest, NoFileGivesBuiltInValuesAndCreatesNothing) {
    const std::string programFolder =
        std::filesystem::path(SettingsFilePath()).parent_path().string();
    ASSERT_FALSE(FileExists(programFolder));

    const std::unique_ptr<AppConfig::AppConfig> config = AppConfig::ReadAppConfig();
    ASSERT_NE(config, nullptr);
    SettingsValues builtIn;
    builtIn.vboxPath = AppConfig::DefaultVboxPath();
    EXPECT_EQ(SettingsValues::Of(*config), builtIn);
    EXPECT_EQ(config->GetAppVersion().GetFullVersion(), "2.0.0.0");
    EXPECT_EQ(config->GetConfigVersion().GetFullVersion(), "1.0.0.0");
    EXPECT_FALSE(FileExists(programFolder));
    EXPECT_TRUE(reports.Reports().empty());

    // The first save creates the folder chain and a complete file from the built-in record.
    ASSERT_TRUE(AppConfig::WriteAppConfig(config.get(), true));
    EXPECT_EQ(ReadSettingsFile(), DefaultSettingsText(AppConfig::DefaultVboxPath()));
}

TEST_F(SettingsFileTest, TrickyValuesRoundTrip) {
    const std::string tricky[] = {
        "",
        "\"double\" and 'single' quotes",
        "<&>",
        "&amp; &#65; &lt;",
        "Grüße, 日本語, \xF0\x9F\x98\x80",
        "]]>",
        "a]]>b",
        "]]>]]>",
        "]]]]>>",
        "x]]",
        "<![CDATA[inner]]>",
        " \t leading and trailing \t ",
        "   ",
        "\t",
        "line one\nline two",
        "crlf\r\ninside",
        "lone\rcr",
        "trailing cr\r",
        R"(C:\Program Files\Oracle\VirtualBox)",
    };
    for (const std::string& text : tricky) {
        SettingsValues values;
        values.vboxPath = text;
        values.vmName = text + "vm";
        values.snapsPrefix = "pre" + text;
        AppConfig::AppConfig config;
        values.ApplyTo(config);
        // A fresh document and an update in place both keep the value.
        for (bool fresh : {true, false}) {
            if (fresh)
                std::filesystem::remove(SettingsFilePath());
            ASSERT_TRUE(AppConfig::WriteAppConfig(&config, false));
            const std::unique_ptr<AppConfig::AppConfig> read = AppConfig::ReadAppConfig();
            ASSERT_NE(read, nullptr) << text;
            EXPECT_EQ(SettingsValues::Of(*read), values) << (fresh ? "fresh" : "updated");
        }
    }
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(SettingsFileTest, NumbersAtAndBeyondTheirBoundsRoundTripClamped) {
    struct Case {
        std::int32_t given, numSnaps, snapsInterval, snapsTimeout;
    } cases[] = {
        {INT32_MIN, 1, 1, 10},
        {-1, 1, 1, 10},
        {0, 1, 1, 10},
        {1, 1, 1, 10},
        {10, 10, 10, 10},
        {500, 500, 500, 500},
        {501, 500, 501, 501},
        {600, 500, 600, 600},
        {601, 500, 601, 600},
        {36000, 500, 36000, 600},
        {36001, 500, 36000, 600},
        {INT32_MAX, 500, 36000, 600},
    };
    for (const Case& c : cases) {
        AppConfig::AppConfig config;
        SettingsValues{}.ApplyTo(config);
        config.SetNumSnaps(c.given);
        config.SetSnapsInterval(c.given);
        config.SetSnapsTimeout(c.given);
        ASSERT_TRUE(AppConfig::WriteAppConfig(&config, false));
        const std::unique_ptr<AppConfig::AppConfig> read = AppConfig::ReadAppConfig();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetNumSnaps(), c.numSnaps) << c.given;
        EXPECT_EQ(read->GetSnapsInterval(), c.snapsInterval) << c.given;
        EXPECT_EQ(read->GetSnapsTimeout(), c.snapsTimeout) << c.given;
    }
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(SettingsFileTest, TextEndsAtItsFirstZeroByte) {
    // A zero byte in the file would make it unreadable; texts end there as C strings do.
    AppConfig::AppConfig config;
    SettingsValues values;
    values.vmName = std::string("before\0after]]>more", 19);
    values.ApplyTo(config);
    ASSERT_TRUE(AppConfig::WriteAppConfig(&config, false));
    EXPECT_EQ(ReadSettingsFile().find('\0'), std::string::npos);
    const std::unique_ptr<AppConfig::AppConfig> read = AppConfig::ReadAppConfig();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetVmName(), "before");
    EXPECT_TRUE(reports.Reports().empty());
}

// The sections stand side by side on one line: white space between them would be part of the
// value for every XML reader that does not drop it as RapidXML does.
TEST_F(SettingsFileTest, TextHoldingCdataEndIsSplitOverSectionsOnOneLine) {
    AppConfig::AppConfig config;
    SettingsValues values;
    values.vboxPath = "/usr/bin";
    values.snapsPrefix = "a]]>b]]>";
    values.ApplyTo(config);
    ASSERT_TRUE(AppConfig::WriteAppConfig(&config, false));
    const std::string expectedEntry = CrLfLines({
        R"(		<setting name="snaps_prefix" firstinversion="1">)",
        R"(			<![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]>)",
        R"(		</setting>)",
    });
    EXPECT_NE(ReadSettingsFile().find(expectedEntry), std::string::npos) << ReadSettingsFile();
    const std::unique_ptr<AppConfig::AppConfig> read = AppConfig::ReadAppConfig();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetSnapsPrefix(), "a]]>b]]>");
}

} // namespace
