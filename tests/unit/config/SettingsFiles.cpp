/*
 * Builds and checks the settings file that the tests feed to AppConfig's reader and writer. Path
 * helpers put the file in the error log's folder and read or write it whole. Text builders produce
 * the exact CR LF layout of a save, a version-1 variant of it, and loose LF documents put together
 * from single entries. SettingsValues and RecordValues copy a record's settings and versions into
 * plain structs that gtest can compare and print. Two expectation helpers drive whole round trips:
 * one saves and re-reads a record over the current file and then restores it, the other checks
 * that an unreadable path is reported and left untouched.
 */
#include "SettingsFiles.h"

#include "common/ErrorLog.h"
#include "common/TempFolder.h"
#include "common/TestPlatform.h"
#include "config/SettingsReader.h"
#include "config/SettingsWriter.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

namespace Tarnwick::Testing {

// Keeps the error log path up to and including its last separator, then appends the file name, so
// the settings file sits beside the log. If the log path held no separator, rfind gives npos, npos
// + 1 wraps to 0, and the result is the bare file name.
std::string SettingsFilePath() {
    const std::string log = ErrorLogPath();
    return log.substr(0, log.rfind(NativeSeparator) + 1) + "Tarnwick.config";
}

void WriteSettingsFile(const std::string& bytes) {
    const std::string path = SettingsFilePath();
    // The directory chain is created first so a fresh data folder can take the file;
    // create_directories does nothing when the chain already exists.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileBytes(path, bytes);
}

std::string ReadSettingsFile() {
    return ReadFileBytes(SettingsFilePath());
}

// For example, where "AppConfig::ReadAppConfig" gives "Exception in
// <<Tarnwick::AppConfig::ReadAppConfig>>." followed by a blank line and then the detail text.
std::string ExceptionReport(const std::string& where, const std::string& detail) {
    return "Exception in <<Tarnwick::" + where + ">>.\n\n" + detail;
}

// Only vboxPath is changed from SettingsValues' member initialisers, so these values match what
// Entries() writes by default.
SettingsValues Defaults() {
    SettingsValues values;
    values.vboxPath = "/opt/vbox";
    return values;
}

// Every line, the last one included, gets its own CR LF, so {"a", ""} gives "a\r\n\r\n".
std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Tabs inside the raw strings belong to the golden bytes. The vbox_path CDATA line is the only one
// built from the parameter, so it is concatenated instead of being raw. The trailing "" makes the
// file end in "</tarnwick>" followed by two CR LF pairs.
std::string DefaultSettingsText(const std::string& vboxPath) {
    return CrLfLines({
        R"(<?xml version="1.0" encoding="utf-8"?>)",
        R"(<tarnwick>)",
        R"(	<versions>)",
        R"(		<version type="app" major="2" minor="0" revision="0" build="0" full="2.0.0.0"/>)",
        R"(		<version type="config" major="1" minor="0" revision="0" build="0" full="1.0.0.0"/>)",
        R"(	</versions>)",
        R"(	<settings>)",
        R"(		<setting name="is_save_on_exit" firstinversion="1">0</setting>)",
        R"(		<setting name="is_first_snap_immediate" firstinversion="1">0</setting>)",
        R"(		<setting name="num_snaps" firstinversion="1">10</setting>)",
        R"(		<setting name="snaps_interval" firstinversion="1">300</setting>)",
        R"(		<setting name="snaps_timeout" firstinversion="1">60</setting>)",
        R"(		<setting name="vbox_path" firstinversion="1">)",
        "\t\t\t<![CDATA[" + vboxPath + "]]>",
        R"(		</setting>)",
        R"(		<setting name="vm_name" firstinversion="1">)",
        R"(			<![CDATA[]]>)",
        R"(		</setting>)",
        R"(		<setting name="snaps_prefix" firstinversion="1">)",
        R"(			<![CDATA[Snapshot_]]>)",
        R"(		</setting>)",
        R"(		<setting name="is_keep_newest" firstinversion="2">0</setting>)",
        R"(		<setting name="keep_newest" firstinversion="2">10</setting>)",
        R"(		<setting name="is_notify_series_end" firstinversion="3">1</setting>)",
        R"(		<setting name="is_describe_snapshots" firstinversion="3">0</setting>)",
        R"(		<setting name="is_take_live" firstinversion="3">0</setting>)",
        R"(		<setting name="is_continue_numbering" firstinversion="3">0</setting>)",
        R"(		<setting name="is_retry_busy" firstinversion="3">1</setting>)",
        R"(	</settings>)",
        R"(</tarnwick>)",
        "",
    });
}

std::string VersionOneSettingsText(const std::string& vboxPath) {
    std::string text = DefaultSettingsText(vboxPath);
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        // A search that misses fails the calling test and prints the missing text, and the text is
        // then left unchanged, because replace is skipped at npos.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    replace(R"(<version type="app" major="2" minor="0" revision="0" build="0" full="2.0.0.0"/>)",
            R"(<version type="app" major="1" minor="0" revision="0" build="15" full="1.0.0.15"/>)");
    // The seven lines are matched as one contiguous block together with their CR LF endings, so
    // removing them leaves the closing settings tag directly after snaps_prefix's closing line,
    // with no blank line in between.
    replace(
        CrLfLines({"\t\t<setting name=\"is_keep_newest\" firstinversion=\"2\">0</setting>",
                   "\t\t<setting name=\"keep_newest\" firstinversion=\"2\">10</setting>",
                   "\t\t<setting name=\"is_notify_series_end\" firstinversion=\"3\">1</setting>",
                   "\t\t<setting name=\"is_describe_snapshots\" firstinversion=\"3\">0</setting>",
                   "\t\t<setting name=\"is_take_live\" firstinversion=\"3\">0</setting>",
                   "\t\t<setting name=\"is_continue_numbering\" firstinversion=\"3\">0</setting>",
                   "\t\t<setting name=\"is_retry_busy\" firstinversion=\"3\">1</setting>"}),
        "");
    return text;
}

const std::string AppVersionEntry =
    R"(<version type="app" major="1" minor="0" revision="0" build="15" full="1.0.0.15"/>)";
const std::string ConfigVersionEntry =
    R"(<version type="config" major="1" minor="0" revision="0" build="0" full="1.0.0.0"/>)";

// Content is inserted verbatim with no escaping, so callers pass their own CDATA or markup.
std::string Entry(const std::string& key, const std::string& content,
                  const std::string& firstInVersion) {
    return "<setting name=\"" + key + "\" firstinversion=\"" + firstInVersion + "\">" + content +
           "</setting>";
}

// Walks this fixed array in its own order, so the output order never depends on the map. A key
// found in replaced contributes its replacement instead of the default entry, and an empty
// replacement still gets its newline, which leaves an empty line. Keys in replaced that name no
// default are never looked up.
std::string Entries(const std::map<std::string, std::string>& replaced) {
    const std::pair<std::string, std::string> defaults[] = {
        {"is_save_on_exit", Entry("is_save_on_exit", "0")},
        {"is_first_snap_immediate", Entry("is_first_snap_immediate", "0")},
        {"num_snaps", Entry("num_snaps", "10")},
        {"snaps_interval", Entry("snaps_interval", "300")},
        {"snaps_timeout", Entry("snaps_timeout", "60")},
        {"vbox_path", Entry("vbox_path", "<![CDATA[/opt/vbox]]>")},
        {"vm_name", Entry("vm_name", "<![CDATA[]]>")},
        {"snaps_prefix", Entry("snaps_prefix", "<![CDATA[Snapshot_]]>")},
    };
    std::string text;
    for (const auto& [key, entry] : defaults) {
        const auto found = replaced.find(key);
        text += (found == replaced.end() ? entry : found->second) + "\n";
    }
    return text;
}

// The versions text sits directly between its tags with no line break, while the settings text
// starts on a new line after its opening tag.
std::string Document(const std::string& settings, const std::string& versions) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<tarnwick>\n<versions>" + versions +
           "</versions>\n<settings>\n" + settings + "</settings>\n</tarnwick>\n";
}

// Aggregate initialisation follows member declaration order, so the getters must stay in the same
// order as the struct's fields.
SettingsValues SettingsValues::Of(const AppConfig::AppConfig& config) {
    return {config.GetIsSaveOnExit(),
            config.GetIsFirstSnapImmediate(),
            config.GetNumSnaps(),
            config.GetSnapsInterval(),
            config.GetSnapsTimeout(),
            config.GetVboxPath(),
            config.GetVmName(),
            config.GetSnapsPrefix(),
            config.GetIsKeepNewest(),
            config.GetKeepNewest(),
            config.GetIsNotifySeriesEnd(),
            config.GetIsDescribeSnapshots(),
            config.GetIsTakeLive(),
            config.GetIsContinueNumbering(),
            config.GetIsRetryBusy()};
}

// The two version setters take no arguments and run before any setting. Every value then passes
// through its setter, so reading it back with Of() can differ from this struct when a value is out
// of range.
void SettingsValues::ApplyTo(AppConfig::AppConfig& config) const {
    config.SetAppVersion();
    config.SetConfigVersion();
    config.SetIsSaveOnExit(isSaveOnExit);
    config.SetIsFirstSnapImmediate(isFirstSnapImmediate);
    config.SetNumSnaps(numSnaps);
    config.SetSnapsInterval(snapsInterval);
    config.SetSnapsTimeout(snapsTimeout);
    config.SetVboxPath(vboxPath);
    config.SetVmName(vmName);
    config.SetSnapsPrefix(snapsPrefix);
    config.SetIsKeepNewest(isKeepNewest);
    config.SetKeepNewest(keepNewest);
    config.SetIsNotifySeriesEnd(isNotifySeriesEnd);
    config.SetIsDescribeSnapshots(isDescribeSnapshots);
    config.SetIsTakeLive(isTakeLive);
    config.SetIsContinueNumbering(isContinueNumbering);
    config.SetIsRetryBusy(isRetryBusy);
}

// Booleans print as 0 or 1 because no boolalpha is set. Strings are quoted so that empty and
// space-padded values are visible in failure output.
std::ostream& operator<<(std::ostream& out, const SettingsValues& v) {
    return out << "{" << v.isSaveOnExit << ", " << v.isFirstSnapImmediate << ", " << v.numSnaps
               << ", " << v.snapsInterval << ", " << v.snapsTimeout << ", \"" << v.vboxPath
               << "\", \"" << v.vmName << "\", \"" << v.snapsPrefix << "\", " << v.isKeepNewest
               << ", " << v.keepNewest << ", " << v.isNotifySeriesEnd << ", "
               << v.isDescribeSnapshots << ", " << v.isTakeLive << ", " << v.isContinueNumbering
               << ", " << v.isRetryBusy << "}";
}

RecordValues RecordValues::Of(const AppConfig::AppConfig& config) {
    const auto text = [](const Version& version) {
        return std::to_string(version.GetMajor()) + "." + std::to_string(version.GetMinor()) + "." +
               std::to_string(version.GetRevision()) + "." + std::to_string(version.GetBuild()) +
               (version.IsSet() ? "" : " (unset)");
    };
    return {SettingsValues::Of(config), text(config.GetAppVersion()),
            text(config.GetConfigVersion())};
}

std::ostream& operator<<(std::ostream& out, const RecordValues& v) {
    return out << v.settings << ", app " << v.appVersion << ", config " << v.configVersion;
}

namespace {

// A version is copied only when the source's version is set; otherwise the target keeps its own.
// Settings are copied through the getters and setters one by one.
void CopyRecord(const AppConfig::AppConfig& from, AppConfig::AppConfig& to) {
    for (auto [source, target] : {std::pair{&from.GetAppVersion(), &to.AppVersion()},
                                  std::pair{&from.GetConfigVersion(), &to.ConfigVersion()}}) {
        if (source->IsSet())
            target->SetVersion(source->GetMajor(), source->GetMinor(), source->GetRevision(),
                               source->GetBuild());
    }
    to.SetIsSaveOnExit(from.GetIsSaveOnExit());
    to.SetIsFirstSnapImmediate(from.GetIsFirstSnapImmediate());
    to.SetNumSnaps(from.GetNumSnaps());
    to.SetSnapsInterval(from.GetSnapsInterval());
    to.SetSnapsTimeout(from.GetSnapsTimeout());
    to.SetVboxPath(from.GetVboxPath());
    to.SetVmName(from.GetVmName());
    to.SetSnapsPrefix(from.GetSnapsPrefix());
    to.SetIsKeepNewest(from.GetIsKeepNewest());
    to.SetKeepNewest(from.GetKeepNewest());
    to.SetIsNotifySeriesEnd(from.GetIsNotifySeriesEnd());
    to.SetIsDescribeSnapshots(from.GetIsDescribeSnapshots());
    to.SetIsTakeLive(from.GetIsTakeLive());
    to.SetIsContinueNumbering(from.GetIsContinueNumbering());
    to.SetIsRetryBusy(from.GetIsRetryBusy());
}

} // namespace

// The current file is read once and written back before each pass, so both passes start from the
// same bytes.
void ExpectSavesKeepTheRecord(const AppConfig::AppConfig& read) {
    const std::string original = ReadSettingsFile();
    for (const bool onExit : {false, true}) {
        SCOPED_TRACE(onExit ? "save on exit, save-on-exit off" : "explicit save");
        WriteSettingsFile(original);
        AppConfig::AppConfig saved;
        // saved starts as a fresh record and gets read's versions and settings; on the exit pass
        // save-on-exit is then switched off before writing.
        CopyRecord(read, saved);
        if (onExit)
            saved.SetIsSaveOnExit(false);
        ASSERT_TRUE(AppConfig::WriteAppConfig(&saved, onExit));
        const std::unique_ptr<AppConfig::AppConfig> back = AppConfig::ReadAppConfig();
        ASSERT_NE(back, nullptr) << ReadSettingsFile();
        // RecordValues compares the versions as well as the settings; the file's bytes are
        // attached to any failure.
        EXPECT_EQ(RecordValues::Of(*back), RecordValues::Of(saved)) << ReadSettingsFile();
        // Printing what was printed gives the same bytes (a replaced entry moves to the end of
        // "settings" on every save, so the first save may move it).
        ASSERT_TRUE(AppConfig::WriteAppConfig(&saved, onExit));
        // The bytes of the second write are the reference that the third write must reproduce
        // exactly.
        const std::string twice = ReadSettingsFile();
        ASSERT_TRUE(AppConfig::WriteAppConfig(&saved, onExit));
        EXPECT_EQ(ReadSettingsFile(), twice);
    }
    // Restored after both passes, so the caller's later checks see the file as it was before this
    // helper ran.
    WriteSettingsFile(original);
}

// The path's file type is recorded before any call, and for a regular file its bytes as well.
// Other kinds get an empty string and are compared by type only at the end.
void ExpectRefusedAndKept(const std::string& path, const std::string& reason) {
    namespace fs = std::filesystem;
    const fs::file_type kind = fs::status(path).type();
    const std::string bytes = kind == fs::file_type::regular ? ReadFileBytes(path) : "";
    const std::string detail = "The settings file \"" + path + "\" cannot be read: " + reason + ".";
    // Same form as ExceptionReport, fixed to an AppConfig function name and to this path's detail.
    const auto framed = [&](const std::string& name) {
        return "Exception in <<Tarnwick::AppConfig::" + name + ">>.\n\n" + detail;
    };
    {
        CaptureReports reports;
        // The steady clock times the read, which must return null within five seconds.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(AppConfig::ReadAppConfig(), nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        // Exactly one report, with id 25, is expected from the read.
        ExpectReports(reports.Reports(), {{25, framed("ReadAppConfig")}});
    }
    {
        CaptureReports reports;
        AppConfig::AppConfig config;
        // A record with the built-in versions and default settings is saved over the refused path.
        // The save must return false with exactly one report, id 36.
        SettingsValues().ApplyTo(config);
        EXPECT_FALSE(AppConfig::WriteAppConfig(&config, false));
        ExpectReports(reports.Reports(), {{36, framed("WriteAppConfig")}});
    }
    // Neither the failed read nor the failed save may change what kind of entry stands at path, or
    // a regular file's bytes.
    EXPECT_EQ(fs::status(path).type(), kind);
    if (kind == fs::file_type::regular) {
        EXPECT_EQ(ReadFileBytes(path), bytes);
    }
}

} // namespace Tarnwick::Testing
