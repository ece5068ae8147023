#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick::App {

// The main window's machine list as the machine-list worker sees it. AppMain installs the
// real one when it creates the main window and keeps it for the rest of the run; tests install
// their own. No list installed means there is no main window.
class MachineDropDown {
public:
    virtual ~MachineDropDown() = default;
    // Runs on the UI thread (inside GuiThreadExecutor::Execute): replaces the list's rows with
    // the markup, as it is (it marks the selected row). False when the document or the list is
    // missing.
    virtual bool Fill(const std::string& rowsMarkup) = 0;
};

void SetMachineDropDown(std::shared_ptr<MachineDropDown> dropDown);
std::shared_ptr<MachineDropDown> CurrentMachineDropDown();

} // namespace Tarnwick::App
