#pragma once

#include "engine/Value.h"

#include <chrono>
#include <functional>
#include <string>

namespace Tarnwick::Testing {

// The application's own documents (ui/), and the test documents of tests/gui/app/documents.
inline constexpr const char* ApplicationDocuments = "/app/";
inline constexpr const char* TestDocuments = "/apptests/";

// Runs the real AppMain on this://app/<document> from `documents` on a display of the test's
// own, and runs `scenario` inside its main loop once the document has loaded. The scenario ends
// by closing the main window (CloseMainWindow) or AppMain keeps running. Returns AppMain's exit
// code. A `watcher` script is evaluated in the document as soon as it has been committed, before
// its own scripts can have had an answer from the native side.
int RunApp(const std::string& document, const std::function<void()>& scenario,
           bool withWindowManager = false, const char* documents = TestDocuments,
           const std::string& watcher = {});

// In a scenario: evaluates script in the main window (an async function body) and waits.
Engine::Value Eval(const std::string& script);
// Pumps the main loop until the script expression is true; false when `limit` passed first.
bool WaitFor(const std::string& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(20));
void CloseMainWindow();

} // namespace Tarnwick::Testing
