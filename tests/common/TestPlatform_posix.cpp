#include "common/TestPlatform.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Tarnwick::Testing {

PathString NativePath(const std::string& path) {
    return path;
}

std::string NarrowPath(const PathString& path) {
    return path;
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

} // namespace Tarnwick::Testing
