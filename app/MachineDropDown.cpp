#include "app/MachineDropDown.h"

#include "support/ReplaceableSlot.h"

namespace Tarnwick::App {
namespace {
// Workers fetch it from their own threads.
ReplaceableSlot<std::shared_ptr<MachineDropDown>> installed;
} // namespace

void SetMachineDropDown(std::shared_ptr<MachineDropDown> dropDown) {
    installed.Set(std::move(dropDown));
}

std::shared_ptr<MachineDropDown> CurrentMachineDropDown() {
    return installed.Get();
}

} // namespace Tarnwick::App
