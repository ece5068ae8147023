#pragma once

#include <string>

namespace Tarnwick::WebView2Standin {

// The exit code of a process whose code broke WebView2's contract in a way the real runtime
// answers with a hang for good: the stand-in ends it instead, so a test fails within seconds.
constexpr unsigned int ContractBreachExitCode = 86;

// A line on stderr, "WebView2 stand-in: <text>".
void Note(const std::string& text);

// Notes `text` and ends the process at once with ContractBreachExitCode; callable from any thread.
[[noreturn]] void EndForBreach(const std::string& text);

} // namespace Tarnwick::WebView2Standin
