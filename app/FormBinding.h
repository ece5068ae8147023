#pragma once

#include "engine/Value.h"

// Copies the settings between CurrentAppConfig and the main window's form.
namespace Tarnwick::App {

// Fills the form's controls from the settings (the machine name goes into the hidden input that
// remembers it). Reports under ID 24.
bool PopulateFormValues();

// Reads the form back into the settings and writes the settings file. With `isExiting` (read as
// an integer) and "Save on Exit" off, only that switch is taken and nothing is written. Reports
// under ID 31.
bool SaveFormValues(const Engine::Value& isExiting);

} // namespace Tarnwick::App
