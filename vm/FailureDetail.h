#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Tarnwick::Vm {

// Failure texts in the reporter's detail form: the first line says what failed, as it always
// has; after a blank line comes what the user needs to act on it.

// "<first line>\n\n<detail>"
std::string WithDetail(std::string_view firstLine, std::string_view detail);

// "<first line>\n\nVBoxManage output :\n<output>", the output unchanged.
std::string WithOutput(std::string_view firstLine, std::string_view output);

// "<first line>\n\nExit code : <exit code>\nVBoxManage output :\n<output>", the output
// unchanged: VirtualBox's own reason (unknown machine, depth limit, locked machine) is in it.
std::string WithExitCodeAndOutput(std::string_view firstLine, std::int32_t exitCode,
                                  std::string_view output);

} // namespace Tarnwick::Vm
