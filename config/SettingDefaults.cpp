#include "config/SettingDefaults.h"

namespace Tarnwick::AppConfig {

const std::string DefaultVmName;
const std::string DefaultSnapsPrefix = "Snapshot_";

} // namespace Tarnwick::AppConfig
