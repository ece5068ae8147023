#pragma once

#include "common/DataFolder.h"
#include "common/TempFolder.h"
#include "config/AppConfig.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace Tarnwick::Testing {

// A data folder of its own while alive, so that tests sharing a process never see each other's
// files; helper programs started meanwhile use it too.
class OwnDataFolder {
public:
    TempFolder folder;
    ScopedDataFolder dataFolder{folder / "data"};
};

// The settings file in the test's data folder and whole-file helpers for it.
std::string SettingsFilePath();
void WriteSettingsFile(const std::string& bytes); // creates the folder chain
std::string ReadSettingsFile();

// The error reporter's text for an exception caught in Tarnwick::<where> ("AppConfig::...").
std::string ExceptionReport(const std::string& where, const std::string& detail);

// Lines joined with CR LF after each, as the file holds them.
std::string CrLfLines(const std::vector<std::string>& lines);

// The golden file: what a record with the built-in versions and default settings gives, with
// `vboxPath`. The settings file format, byte for byte.
std::string DefaultSettingsText(const std::string& vboxPath);

// The default file as version 1.0.0.15 wrote it: the first eight settings only.
std::string VersionOneSettingsText(const std::string& vboxPath);

// Building blocks of hand-written settings files.
extern const std::string AppVersionEntry;    // 1.0.0.15, a file that version 1 created
extern const std::string ConfigVersionEntry; // 1.0.0.0
std::string Entry(const std::string& key, const std::string& content,
                  const std::string& firstInVersion = "1");
// The first eight entries with the default values ("vbox_path" /opt/vbox), in key order, one a
// line, as a file of version 1 holds them; `replaced` swaps in whole entries (an empty
// replacement drops the key).
std::string Entries(const std::map<std::string, std::string>& replaced = {});
// A whole document with LF line ends around `settings` (the content of "settings").
std::string Document(const std::string& settings,
                     const std::string& versions = AppVersionEntry + ConfigVersionEntry);

// The settings of a record, comparable and printable.
struct SettingsValues {
    bool isSaveOnExit = false;
    bool isFirstSnapImmediate = false;
    std::int32_t numSnaps = 10;
    std::int32_t snapsInterval = 300;
    std::int32_t snapsTimeout = 60;
    std::string vboxPath;
    std::string vmName;
    std::string snapsPrefix = "Snapshot_";
    bool isKeepNewest = false;
    std::int32_t keepNewest = 10;
    bool isNotifySeriesEnd = true;
    bool isDescribeSnapshots = false;
    bool isTakeLive = false;
    bool isContinueNumbering = false;
    bool isRetryBusy = true;

    static SettingsValues Of(const AppConfig::AppConfig& config);
    // The built-in versions and these settings (through the clamping setters).
    void ApplyTo(AppConfig::AppConfig& config) const;
    bool operator==(const SettingsValues&) const = default;
};
std::ostream& operator<<(std::ostream& out, const SettingsValues& values);
// The default settings with "vbox_path" /opt/vbox, as Entries() writes them.
SettingsValues Defaults();

// The settings and both versions of a record.
struct RecordValues {
    SettingsValues settings;
    std::string appVersion;
    std::string configVersion;

    static RecordValues Of(const AppConfig::AppConfig& config);
    bool operator==(const RecordValues&) const = default;
};
std::ostream& operator<<(std::ostream& out, const RecordValues& values);

// Saves `read`, the record read from the settings file now on disk, in both ways a save
// happens, each over that file: explicitly, and on exit with save-on-exit off (which replaces
// only that setting). Expects each save to succeed, the record read back to equal the one
// saved, and saving it again and again to give the same bytes. The file is restored afterwards.
void ExpectSavesKeepTheRecord(const AppConfig::AppConfig& read);

// Expects what stands at `path` (the settings file's place) to be refused promptly by the reader
// and by a save, each with one report naming the path and `reason`, and to be left as it was
// (its kind, and a regular file's bytes).
void ExpectRefusedAndKept(const std::string& path, const std::string& reason);

} // namespace Tarnwick::Testing
