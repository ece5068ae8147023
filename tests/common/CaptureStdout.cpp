#include "common/CaptureStdout.h"

#include "common/TempFolder.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

namespace Tarnwick::Testing {

CaptureStdout::CaptureStdout() {
    std::fflush(stdout);
    // A folder of its own: the C runtime's mkstemp on Windows makes names other processes pick
    // too.
    folder = Platform::CreateUniqueFolder("tarnwick-stdout-");
    path = (std::filesystem::path(folder) / "stdout").string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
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
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string CaptureStdout::Text() {
    std::fflush(stdout);
    return ReadFileBytes(path);
}

} // namespace Tarnwick::Testing
