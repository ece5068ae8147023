#include "support/FileSystem.h"

#include "support/AppPaths.h"
#include "support/Guarded.h"

namespace Tarnwick {

bool CreateFullDirectory(const PathString& path, bool silent) {
    return Guarded(Operation::CreateFullDirectory, false, [&] {
        auto fail = [silent](const char* text) {
            if (!silent)
                Raise(text);
            return false;
        };
        if (path.empty())
            return fail("Invalid path.");
        const std::size_t first = path.find(PathSeparator);
        if (first == PathString::npos)
            return fail("Invalid path.");
        if (first == path.size() - 1)
            return Platform::IsDirectory(path) ? true : fail("Invalid path.");

        // Every prefix that ends before a separator, then the whole path. What comes before the
        // first separator (a drive, or nothing for a POSIX root) is never created.
        std::size_t position = first;
        while (true) {
            const std::size_t next = path.find(PathSeparator, position + 1);
            position = next == PathString::npos ? path.size() : next;
            const PathString prefix = path.substr(0, position);
            if (!prefix.empty() &&
                Platform::MakeDirectory(prefix) == Platform::MakeDirectoryResult::Failed)
                return fail("Unable to create directory.");
            if (position >= path.size())
                break;
        }
        return Platform::IsDirectory(path) ? true : fail("Unable to create directory.");
    });
}

SmallFileRead ReadSmallRegularFile(const PathString& path, std::size_t limit) {
    SmallFileRead read = Platform::ReadRegularFile(path, limit);
    if (read.outcome == SmallFileRead::Outcome::Read && read.bytes.size() > limit) {
        read.outcome = SmallFileRead::Outcome::Refused;
        read.bytes.clear();
        read.reason =
            "it is larger than " + std::to_string(limit / (std::size_t{1024} * 1024)) + " MiB";
    }
    return read;
}

} // namespace Tarnwick
