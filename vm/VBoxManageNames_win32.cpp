#include "vm/VBoxManageNames.h"

namespace Tarnwick::Vm {

const std::string VBoxManageExecutableName = "VBoxManage.exe";
const char VBoxManagePathSeparator = '\\';

} // namespace Tarnwick::Vm
