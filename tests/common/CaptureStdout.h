#pragma once

#include <string>

namespace Tarnwick::Testing {

// Redirects the process's standard output (file descriptor 1) into a file while alive; Text()
// returns what was written so far. When the test has failed, the captured text (GoogleTest's
// failure messages included) is written to the real standard output at the end.
class CaptureStdout {
public:
    CaptureStdout();
    ~CaptureStdout();
    CaptureStdout(const CaptureStdout&) = delete;
    CaptureStdout& operator=(const CaptureStdout&) = delete;

    std::string Text();

private:
    int savedFd = -1;
    std::string folder;
    std::string path;
};

} // namespace Tarnwick::Testing
