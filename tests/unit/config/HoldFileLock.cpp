// Stands in for a save under way in another process: creates FOLDER/NAME ("{pid}" in NAME
// becomes this process's id) and holds it as a saving writer holds its temporary file (an
// exclusive lock on POSIX, the file kept open on Windows), prints the file's path and a line
// feed, and waits until it is killed.

#include "HoldFileLockPlatform.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: hold-file-lock FOLDER NAME\n", stderr);
        return 64;
    }
    std::string name = argv[2];
    if (const std::size_t at = name.find("{pid}"); at != std::string::npos)
        name.replace(at, 5, std::to_string(HoldFileLock::ProcessId()));
    const std::string path = std::string(argv[1]) + HoldFileLock::Separator + name;
    if (!HoldFileLock::CreateAndHold(path, "partial"))
        return 1;
    const std::string line = path + "\n";
    if (!HoldFileLock::WriteToStandardOutput(line))
        return 2;
    HoldFileLock::WaitForever();
}
