#include "common/TestPlatform.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace Tarnwick::Testing {

PathString NativePath(const std::string& path) {
    return path;
}

std::string NarrowPath(const PathString& path) {
    return path;
}

bool UnderWine() {
    return false;
}

unsigned AnsiCodePage() {
    return 0;
}

std::string ToAnsiCodePage(const std::wstring&) {
    throw std::logic_error("POSIX has no ANSI code page");
}

std::string FileNotFoundMessage() {
    return std::strerror(ENOENT);
}

StandardInputReplaced::StandardInputReplaced(const std::string& text) {
    int ends[2];
    if (::pipe(ends) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    if (::write(ends[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("the test input does not fit into a pipe");
    const int saved = ::dup(STDIN_FILENO);
    ::dup2(ends[0], STDIN_FILENO);
    restore = [saved, ends] {
        ::dup2(saved, STDIN_FILENO);
        for (const int fd : {saved, ends[0], ends[1]})
            ::close(fd);
    };
}

StandardInputReplaced::~StandardInputReplaced() {
    restore();
}

} // namespace Tarnwick::Testing
