#pragma once

#include <string>
#include <vector>

namespace Tarnwick::Testing {

// Runs a program (found along PATH when the name has no slash) with the current environment
// and waits for it; stdout and stderr together. An exit by signal N reads as -N; a program that
// could not be started as -1000 - errno.
struct Finished {
    int exitCode;
    std::string output;
};
Finished RunToEnd(const std::vector<std::string>& argv);

} // namespace Tarnwick::Testing
