#include "StateStore.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace VBoxManageStandin {

namespace {

std::string LockFilePath() {
    return ExecutableFolder() + "/VBoxManage.lock";
}

std::string ReadStateFile() {
    std::ifstream in(StateFilePath(), std::ios::binary);
    if (!in)
        return std::string(); // no state yet
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::string StateFilePath() {
    return ExecutableFolder() + "/VBoxManage.state";
}

LockedState::LockedState() : lock(LockFilePath()), state(ParseState(ReadStateFile())) {}

void LockedState::Save() const {
    const std::string path = StateFilePath();
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << SerializeState(state);
        out.flush();
        if (!out)
            throw std::runtime_error("cannot write " + temporary);
    }
    std::filesystem::rename(temporary, path);
}

} // namespace VBoxManageStandin
