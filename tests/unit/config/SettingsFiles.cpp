#include "SettingsFiles.h"

#include "common/ErrorLog.h"
#include "common/TempFolder.h"

#include <filesystem>

namespace Tarnwick::Testing {

std::string SettingsFilePath() {
    const std::string log = ErrorLogPath();
    return log.substr(0, log.rfind('/') + 1) + "Tarnwick.config";
}

void WriteSettingsFile(const std::string& bytes) {
    const std::string path = SettingsFilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileBytes(path, bytes);
}

std::string ReadSettingsFile() {
    return ReadFileBytes(SettingsFilePath());
}

std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string DefaultSettingsText(const std::string& vboxPath) {
    return CrLfLines({
        R"(<?xml version="1.0" encoding="utf-8"?>)",
        R"(<tarnwick>)",
        R"(	<versions>)",
        R"(		<version type="app" major="1" minor="0" revision="0" build="15" full="1.0.0.15"/>)",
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
        R"(	</settings>)",
        R"(</tarnwick>)",
        "",
    });
}

SettingsValues SettingsValues::Of(const AppConfig::AppConfig& config) {
    return {config.GetIsSaveOnExit(),  config.GetIsFirstSnapImmediate(), config.GetNumSnaps(),
            config.GetSnapsInterval(), config.GetSnapsTimeout(),         config.GetVboxPath(),
            config.GetVmName(),        config.GetSnapsPrefix()};
}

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
}

std::ostream& operator<<(std::ostream& out, const SettingsValues& v) {
    return out << "{" << v.isSaveOnExit << ", " << v.isFirstSnapImmediate << ", " << v.numSnaps
               << ", " << v.snapsInterval << ", " << v.snapsTimeout << ", \"" << v.vboxPath
               << "\", \"" << v.vmName << "\", \"" << v.snapsPrefix << "\"}";
}

} // namespace Tarnwick::Testing
