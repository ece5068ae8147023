#pragma once

#include <string>
#include <vector>

namespace Tarnwick::App {

// The machine list's rows (`role="option"`): value k (`data-value`) for the k-th name, the first
// one selected (`aria-selected`), names shown as text ("&", "<", ">" escaped); a single "No
// machines found" row of value 0 when there are none, selected but not to be chosen.
std::string BuildVmOptionsMarkup(const std::vector<std::string>& names);

} // namespace Tarnwick::App
