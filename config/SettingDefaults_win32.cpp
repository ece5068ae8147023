#include "config/SettingDefaults.h"

namespace Tarnwick::AppConfig {

// Where VirtualBox's installer puts its tools.
const std::string DefaultVboxPath = "C:\\Program Files\\Oracle\\VirtualBox";

} // namespace Tarnwick::AppConfig
