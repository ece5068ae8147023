#pragma once

#include "common/TempFolder.h"
#include "config/AppConfig.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace Tarnwick::Testing {

// A data folder of its own while alive (XDG_DATA_HOME points into it), so that tests sharing a
// process never see each other's files.
class OwnDataFolder {
public:
    TempFolder folder;
    ScopedEnv dataHome{"XDG_DATA_HOME", (folder / "data").c_str()};
};

// The settings file in the test's data folder and whole-file helpers for it.
std::string SettingsFilePath();
void WriteSettingsFile(const std::string& bytes); // creates the folder chain
std::string ReadSettingsFile();

// Lines joined with CR LF after each, as the file holds them.
std::string CrLfLines(const std::vector<std::string>& lines);

// The golden file: what a record with the built-in versions and default settings gives, with
// `vboxPath`. The settings file format, byte for byte.
std::string DefaultSettingsText(const std::string& vboxPath);

// The eight settings of a record, comparable and printable.
struct SettingsValues {
    bool isSaveOnExit = false;
    bool isFirstSnapImmediate = false;
    std::int32_t numSnaps = 10;
    std::int32_t snapsInterval = 300;
    std::int32_t snapsTimeout = 60;
    std::string vboxPath;
    std::string vmName;
    std::string snapsPrefix = "Snapshot_";

    static SettingsValues Of(const AppConfig::AppConfig& config);
    // The built-in versions and these settings (through the clamping setters).
    void ApplyTo(AppConfig::AppConfig& config) const;
    bool operator==(const SettingsValues&) const = default;
};
std::ostream& operator<<(std::ostream& out, const SettingsValues& values);

} // namespace Tarnwick::Testing
