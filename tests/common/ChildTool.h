#pragma once

#include "vm/ChildProcess.h"
#include "vm/CommandLine.h"

#include <initializer_list>
#include <string>
#include <thread>

namespace Tarnwick::Testing {

// The helper program tests/helpers/child-tool.cpp, built with the tests.
inline const std::string ChildToolPath = TARNWICK_CHILD_TOOL;

// A command line for the helper program: its path and the arguments, each quoted.
inline std::string ChildToolCommand(std::initializer_list<std::string> arguments) {
    std::string line = Vm::CommandLine::QuoteArgument(ChildToolPath);
    for (const std::string& argument : arguments)
        line += " " + Vm::CommandLine::QuoteArgument(argument);
    return line;
}

// Runs `body` on a thread other than the UI thread, where the runner's operations let their
// error texts travel instead of reporting them; returns the text raised (empty when none).
template <class Body> std::string TextRaisedOffUiThread(Body&& body) {
    std::string raised;
    std::thread([&] {
        try {
            body();
        } catch (const std::string& text) {
            raised = text;
        }
    }).join();
    return raised;
}

} // namespace Tarnwick::Testing
