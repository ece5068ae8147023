#include "config/SettingDefaults.h"

namespace Tarnwick::AppConfig {

// Debian's and Oracle's Linux packages both put VBoxManage on the default PATH here.
std::string DefaultVboxPath() {
    return "/usr/bin";
}

} // namespace Tarnwick::AppConfig
