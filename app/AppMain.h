#pragma once

#include <chrono>
#include <string>

namespace Tarnwick::App {

// The document the main window shows.
inline constexpr const char* MainDocumentUri = "this://app/main.html";

// The application's main routine, on the UI thread after the engine has started: reads the
// settings, opens the main window on `documentUri`, runs the main loop until the window closes,
// then gives running workers up to a minute to finish (reporting ID 58 if some do not) and
// returns the loop's exit code.
int AppMain(const std::string& documentUri = MainDocumentUri);

// The shutdown drain: waits in 250 ms steps while workers run, at most `limit`; reports ID 58
// when some are still running then. True when none remained.
bool DrainWorkers(std::chrono::milliseconds limit = std::chrono::seconds(60));

} // namespace Tarnwick::App
