#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick::App {

// The main window's machine drop-down as the machine-list worker sees it. AppMain installs the
// real one when it creates the main window and keeps it for the rest of the run; tests install
// their own. No drop-down installed means there is no main window.
class MachineDropDown {
public:
    virtual ~MachineDropDown() = default;
    // Runs on the UI thread (inside GuiThreadExecutor::Execute): replaces the drop-down's
    // options with the markup, as it is, and sets its value. False when the document or the
    // drop-down is missing.
    virtual bool Fill(const std::string& optionsMarkup, std::int32_t value) = 0;
};

void SetMachineDropDown(std::shared_ptr<MachineDropDown> dropDown);
std::shared_ptr<MachineDropDown> CurrentMachineDropDown();

} // namespace Tarnwick::App
