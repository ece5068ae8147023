#pragma once

#include <string>

namespace Tarnwick::Vm {

// VirtualBox's command-line manager as this platform names it inside its folder.
extern const std::string VBoxManageExecutableName; // "VBoxManage" or "VBoxManage.exe"
extern const char VBoxManagePathSeparator;         // '/' or '\\'

} // namespace Tarnwick::Vm
