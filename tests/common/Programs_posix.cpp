#include "common/Programs.h"
#include "common/TempFolder.h"
#include "support/PosixHandles.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace Tarnwick::Testing {

Finished RunToEnd(const std::vector<std::string>& argv) {
    TempFolder folder;
    const std::string outputPath = folder / "output";
    SpawnFileActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), 1, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(actions.Get(), 1, 2);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], actions.Get(), nullptr, args.data(), environ);
    if (spawned != 0)
        return {-1000 - spawned, ""};
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), ReadFileBytes(outputPath)};
}

} // namespace Tarnwick::Testing
