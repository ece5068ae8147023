#pragma once

#include <string_view>

namespace Tarnwick::Vm {

// Whether `text` is a UUID as VirtualBox prints one: 8-4-4-4-12 hexadecimal digits, no braces.
bool IsUuid(std::string_view text);

} // namespace Tarnwick::Vm
