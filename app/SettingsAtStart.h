#pragma once

// The settings read when the application starts, and the one message about a settings file that
// could not be read.
namespace Tarnwick::App {

// Reads the settings into CurrentAppConfig. When they cannot be read the reports go to Error.log
// as usual and the reason is kept for ShowSettingsFailureOnce (no window can show it yet).
void ReadSettingsAtStart();

// Shows, the first time it is called in a run whose settings could not be read, why (the
// reader's report) with the file's path and what that means for the user. Later calls, and
// calls in a run whose settings were read, show nothing.
void ShowSettingsFailureOnce();

} // namespace Tarnwick::App
