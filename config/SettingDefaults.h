#pragma once

#include <cstdint>
#include <string>

namespace Tarnwick::AppConfig {

// The settings used when there is no settings file.
inline constexpr bool DefaultIsSaveOnExit = false;
inline constexpr bool DefaultIsFirstSnapImmediate = false;
inline constexpr std::int32_t DefaultNumSnaps = 10;
inline constexpr std::int32_t DefaultSnapsInterval = 300;
inline constexpr std::int32_t DefaultSnapsTimeout = 60;
// Where VirtualBox's tools are on this platform, as a folder setting holds it (no trailing
// separator): "/usr/bin" on Linux; on Windows the folder VirtualBox's installer recorded
// (VBOX_MSI_INSTALL_PATH, else the registry's HKLM\SOFTWARE\Oracle\VirtualBox InstallDir), else
// "C:\Program Files\Oracle\VirtualBox". Asked anew at each call.
std::string DefaultVboxPath();
extern const std::string DefaultVmName;
extern const std::string DefaultSnapsPrefix;
inline constexpr bool DefaultIsKeepNewest = false;
inline constexpr std::int32_t DefaultKeepNewest = 10;
inline constexpr bool DefaultIsNotifySeriesEnd = true;
inline constexpr bool DefaultIsDescribeSnapshots = false;
inline constexpr bool DefaultIsTakeLive = false;
inline constexpr bool DefaultIsContinueNumbering = false;
inline constexpr bool DefaultIsRetryBusy = true;

} // namespace Tarnwick::AppConfig
