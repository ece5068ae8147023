#pragma once

#include "engine/Value.h"

// Copies the settings between CurrentAppConfig and the main window's form.
namespace Tarnwick::App {

// Fills the form's controls from the settings (the machine name goes into the hidden input that
// remembers it). Without settings (the file could not be read) it shows why, once, and fills
// nothing. Reports under ID 24.
bool PopulateFormValues();

// Reads the form back into the settings and writes the settings file. With `isExiting` (read as
// an integer) and "Save on Exit" off, only that switch is taken and nothing is written; before
// PopulateFormValues has filled the form, a save on exit writes nothing at all. The machine is
// the remembered one (the hidden input), whatever the machine list shows. A text field that still
// shows what it was filled with keeps the settings' bytes, also when they are not UTF-8.
// Reports under ID 31.
bool SaveFormValues(const Engine::Value& isExiting);

} // namespace Tarnwick::App
