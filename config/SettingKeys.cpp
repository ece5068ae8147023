#include "config/SettingKeys.h"

namespace Tarnwick::AppConfig {

const PathString ConfigFileName = TARNWICK_PATH("Tarnwick.config");

const std::string SettingIsSaveOnExit = "is_save_on_exit";
const std::string SettingIsFirstSnapImmediate = "is_first_snap_immediate";
const std::string SettingNumSnaps = "num_snaps";
const std::string SettingSnapsInterval = "snaps_interval";
const std::string SettingSnapsTimeout = "snaps_timeout";
const std::string SettingVboxPath = "vbox_path";
const std::string SettingVmName = "vm_name";
const std::string SettingSnapsPrefix = "snaps_prefix";
const std::string SettingIsKeepNewest = "is_keep_newest";
const std::string SettingKeepNewest = "keep_newest";
const std::string SettingIsNotifySeriesEnd = "is_notify_series_end";
const std::string SettingIsDescribeSnapshots = "is_describe_snapshots";
const std::string SettingIsTakeLive = "is_take_live";
const std::string SettingIsContinueNumbering = "is_continue_numbering";
const std::string SettingIsRetryBusy = "is_retry_busy";

std::int32_t SettingFirstInVersion(const std::string& key) {
    if (key == SettingIsKeepNewest || key == SettingKeepNewest)
        return 2;
    if (key == SettingIsNotifySeriesEnd || key == SettingIsDescribeSnapshots ||
        key == SettingIsTakeLive || key == SettingIsContinueNumbering || key == SettingIsRetryBusy)
        return 3;
    return 1;
}

} // namespace Tarnwick::AppConfig
