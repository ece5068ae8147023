#pragma once

#include <string_view>

namespace Tarnwick::Vm {

// The error code of VirtualBox's "Details: code NAME (0x...)" line ("VBoxManage: error: " may
// stand before it), which never changes with the language; empty for any other line.
std::string_view DetailsCode(std::string_view line);

// Whether one of the lines of `output` is a Details line naming `code`.
bool NamesDetailsCode(std::string_view output, std::string_view code);

} // namespace Tarnwick::Vm
