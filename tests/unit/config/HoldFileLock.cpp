// Stands in for a save under way in another process: creates FOLDER/NAME ("{pid}" in NAME
// becomes this process's id), takes the exclusive lock a saving writer holds on its temporary
// file, prints the file's path and a line feed, and waits until it is killed.

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: hold-file-lock FOLDER NAME\n", stderr);
        return 64;
    }
    std::string name = argv[2];
    if (const std::size_t at = name.find("{pid}"); at != std::string::npos)
        name.replace(at, 5, std::to_string(::getpid()));
    const std::string path = std::string(argv[1]) + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(fd, "partial", 7) != 7)
        return 1;
    const std::string line = path + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return 2;
    for (;;)
        ::pause();
}
