#include "config/SettingDefaults.h"

namespace Tarnwick::AppConfig {

// Debian's and Oracle's Linux packages both put VBoxManage on the default PATH here.
const std::string DefaultVboxPath = "/usr/bin";

} // namespace Tarnwick::AppConfig
