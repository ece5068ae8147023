#include "common/CaptureStdout.h"

#include "common/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

namespace Tarnwick::Testing {

CaptureStdout::CaptureStdout() {
    std::fflush(stdout);
    path = (std::filesystem::temp_directory_path() / "tarnwick-stdout-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    savedFd = ::dup(STDOUT_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
}

CaptureStdout::~CaptureStdout() {
    std::fflush(stdout);
    // GoogleTest prints its failure messages to standard output too: hand them back.
    const std::string captured =
        ::testing::Test::HasFailure() ? ReadFileBytes(path) : std::string();
    ::dup2(savedFd, STDOUT_FILENO);
    std::fwrite(captured.data(), 1, captured.size(), stdout);
    ::close(savedFd);
    ::unlink(path.c_str());
}

std::string CaptureStdout::Text() {
    std::fflush(stdout);
    return ReadFileBytes(path);
}

} // namespace Tarnwick::Testing
