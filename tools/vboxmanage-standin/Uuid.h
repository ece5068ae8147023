#pragma once

#include <string>

namespace VBoxManageStandin {

// A random (version 4) UUID in VirtualBox's lower-case 8-4-4-4-12 form.
std::string NewUuid();

} // namespace VBoxManageStandin
