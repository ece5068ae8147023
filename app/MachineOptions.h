#pragma once

#include <string>
#include <vector>

namespace Tarnwick::App {

// The machine drop-down's options: value k for the k-th name, the first one selected, names
// shown as text ("&", "<", ">" escaped); a single "No machines found" option of value 0 when
// there are none.
std::string BuildVmOptionsMarkup(const std::vector<std::string>& names);

} // namespace Tarnwick::App
