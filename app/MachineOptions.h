#pragma once

#include <string>
#include <vector>

namespace Tarnwick::App {

// The machine list's rows (`role="option"`): value k (`data-value`) for the k-th name, the first
// one selected (`aria-selected`), names shown as text ("&", "<", ">" escaped); a single "No
// machines found" row of value 0 when there are none, selected but not to be chosen. That row
// carries `noMachinesReason`, when there is one, as `data-reason`: the page shows it in place of
// its usual text for an empty list.
std::string BuildVmOptionsMarkup(const std::vector<std::string>& names,
                                 const std::string& noMachinesReason = std::string());

} // namespace Tarnwick::App
