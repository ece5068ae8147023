#include "State.h"

#include "Encoding.h"

#include <sstream>
#include <stdexcept>

namespace VBoxManageStandin {

Machine* State::FindMachine(const std::string& nameOrUuid) {
    for (auto& machine : machines) {
        if (machine.uuid == nameOrUuid || (machine.accessible && machine.name == nameOrUuid))
            return &machine;
    }
    return nullptr;
}

Machine* State::FindMachineByUuid(const std::string& uuid) {
    for (auto& machine : machines) {
        if (machine.uuid == uuid)
            return &machine;
    }
    return nullptr;
}

Snapshot* State::FindSnapshot(const std::string& machineUuid, const std::string& nameOrUuid) {
    for (auto& snapshot : snapshots) {
        if (snapshot.machineUuid == machineUuid && snapshot.uuid == nameOrUuid)
            return &snapshot;
    }
    for (auto& snapshot : snapshots) {
        if (snapshot.machineUuid == machineUuid && snapshot.name == nameOrUuid)
            return &snapshot;
    }
    return nullptr;
}

int State::Depth(const std::string& snapshotUuid) const {
    int depth = 0;
    std::string uuid = snapshotUuid;
    while (!uuid.empty()) {
        ++depth;
        std::string parent;
        for (const auto& snapshot : snapshots) {
            if (snapshot.uuid == uuid) {
                parent = snapshot.parentUuid;
                break;
            }
        }
        uuid = parent;
    }
    return depth;
}

std::vector<const Snapshot*> State::Children(const std::string& machineUuid,
                                             const std::string& parentUuid) const {
    std::vector<const Snapshot*> children;
    for (const auto& snapshot : snapshots) {
        if (snapshot.machineUuid == machineUuid && snapshot.parentUuid == parentUuid)
            children.push_back(&snapshot);
    }
    return children;
}

Invocation* State::FindInvocation(long long pid, long long startMs) {
    for (auto& invocation : invocations) {
        if (invocation.pid == pid && invocation.startMs == startMs)
            return &invocation;
    }
    return nullptr;
}

namespace {

constexpr const char* Header = "# VBoxManage stand-in state, format 1. Change it with "
                               "\"VBoxManage standin ...\"; text fields are %-encoded.";

std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : text;
}
std::string FromDash(const std::string& text) {
    return text == "-" ? std::string() : text;
}

std::string Decode(const std::string& field) {
    const auto decoded = PercentDecode(field);
    if (!decoded)
        throw std::runtime_error("malformed text field '" + field + "'");
    return *decoded;
}

long long Number(const std::string& field) {
    size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(field, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != field.size() || field.empty())
        throw std::runtime_error("malformed number '" + field + "'");
    return value;
}

std::optional<long long> OptionalNumber(const std::string& field) {
    if (field == "-")
        return std::nullopt;
    return Number(field);
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

void Require(const std::vector<std::string>& words, size_t count) {
    if (words.size() != count)
        throw std::runtime_error("malformed state line starting with '" + words[0] + "'");
}

} // namespace

std::string SerializeState(const State& state) {
    std::ostringstream out;
    out << Header << "\n";
    for (const auto& m : state.machines) {
        out << "machine " << m.uuid << ' ' << (m.accessible ? "accessible" : "inaccessible") << ' '
            << OrDash(m.currentSnapshotUuid) << ' ' << PercentEncode(m.name) << ' '
            << PercentEncode(m.settingsFolder) << "\n";
    }
    for (const auto& s : state.snapshots) {
        out << "snapshot " << s.machineUuid << ' ' << s.uuid << ' ' << OrDash(s.parentUuid) << ' '
            << s.takenMs << ' ' << PercentEncode(s.name) << ' ' << PercentEncode(s.description)
            << "\n";
    }
    for (const auto& [key, value] : state.faults)
        out << "fault " << key << ' ' << PercentEncode(value) << "\n";
    for (const auto& i : state.invocations) {
        out << "invocation " << i.pid << ' ' << i.startMs << ' '
            << (i.endMs ? std::to_string(*i.endMs) : "-") << ' '
            << (i.exitCode ? std::to_string(*i.exitCode) : "-");
        for (const auto& arg : i.argv)
            out << ' ' << PercentEncode(arg);
        out << "\n";
    }
    return out.str();
}

State ParseState(const std::string& text) {
    State state;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto words = Words(line);
        if (words.empty() || words[0][0] == '#')
            continue;
        const std::string& kind = words[0];
        if (kind == "machine") {
            Require(words, 6);
            state.machines.push_back({words[1], Decode(words[4]), words[2] == "accessible",
                                      FromDash(words[3]), Decode(words[5])});
        } else if (kind == "snapshot") {
            Require(words, 7);
            state.snapshots.push_back({words[1], words[2], FromDash(words[3]), Number(words[4]),
                                       Decode(words[5]), Decode(words[6])});
        } else if (kind == "fault") {
            Require(words, 3);
            state.faults[words[1]] = Decode(words[2]);
        } else if (kind == "invocation") {
            if (words.size() < 5)
                Require(words, 5);
            Invocation invocation;
            invocation.pid = Number(words[1]);
            invocation.startMs = Number(words[2]);
            invocation.endMs = OptionalNumber(words[3]);
            const auto exitCode = OptionalNumber(words[4]);
            if (exitCode)
                invocation.exitCode = static_cast<int>(*exitCode);
            for (size_t i = 5; i < words.size(); ++i)
                invocation.argv.push_back(Decode(words[i]));
            state.invocations.push_back(std::move(invocation));
        } else {
            throw std::runtime_error("unknown state line kind '" + kind + "'");
        }
    }
    return state;
}

} // namespace VBoxManageStandin
