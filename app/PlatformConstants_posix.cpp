#include "app/AppConstants.h"

namespace Tarnwick {

const PathString AppDataSubPath = "/Brackenholt/Tarnwick/";
const PathChar PathSeparator = '/';
const std::string VBoxManageExecutableName = "VBoxManage";
// Debian's and Oracle's Linux packages both put VBoxManage on the default PATH here.
const std::string DefaultVboxPath = "/usr/bin";

} // namespace Tarnwick
