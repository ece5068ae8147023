#include "vm/MachineDropDown.h"

#include "support/ReplaceableFunction.h"

namespace Tarnwick::VmControl {
namespace {
ReplaceableFunction<MachineDropDownFiller> installed;
} // namespace

void SetMachineDropDownFiller(MachineDropDownFiller filler) {
    installed.Set(std::move(filler));
}

bool FillMachineDropDown(const std::string& optionsMarkup, std::int32_t value) {
    const MachineDropDownFiller filler = installed.Get();
    return filler && filler(optionsMarkup, value);
}

} // namespace Tarnwick::VmControl
