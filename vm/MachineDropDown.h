#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Tarnwick::VmControl {

// The one document change the machine-list worker makes: replace the content of the main
// window's machine drop-down ("#vm_name > select") with the options markup, as it is, and set
// the drop-down's value. Runs on the UI thread (inside GuiThreadExecutor::Execute). Returns
// false when the document's root or the drop-down is missing.
using MachineDropDownFiller =
    std::function<bool(const std::string& optionsMarkup, std::int32_t value)>;

// Installed by the engine layer; tests install their own. Without one the drop-down counts as
// missing.
void SetMachineDropDownFiller(MachineDropDownFiller filler);

bool FillMachineDropDown(const std::string& optionsMarkup, std::int32_t value);

} // namespace Tarnwick::VmControl
