#include "vm/MachineDropDown.h"

#include <mutex>

namespace Tarnwick::VmControl {
namespace {
std::mutex fillerMutex;
MachineDropDownFiller currentFiller;
} // namespace

void SetMachineDropDownFiller(MachineDropDownFiller filler) {
    std::lock_guard lock(fillerMutex);
    currentFiller = std::move(filler);
}

bool FillMachineDropDown(const std::string& optionsMarkup, std::int32_t value) {
    MachineDropDownFiller filler;
    {
        std::lock_guard lock(fillerMutex);
        filler = currentFiller;
    }
    return filler && filler(optionsMarkup, value);
}

} // namespace Tarnwick::VmControl
