#include "vm/VBoxManageNames.h"

namespace Tarnwick::Vm {

const std::string VBoxManageExecutableName = "VBoxManage";
const char VBoxManagePathSeparator = '/';

} // namespace Tarnwick::Vm
