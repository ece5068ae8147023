#include "Faults.h"

#include "OutputSettings.h"

#include <array>
#include <cstdint>
#include <utility>

namespace VBoxManageStandin {

const char* const NonUtf8Line = "invalid UTF-8: \xff\xfe \xc3\x28 \xe2\x82\n";

namespace {

enum class Kind { Milliseconds, ExitCode, Flag, Text, ByteCount, RunCount };

// The commands a key acts on.
enum CommandMask : unsigned { Take = 1, List = 2, Delete = 4, Every = Take | List | Delete };

struct FaultKey {
    const char* name;
    Kind kind;
    unsigned commands;
};

constexpr std::array Keys{
    FaultKey{"duration_ms", Kind::Milliseconds, Every},
    FaultKey{"exit_code", Kind::ExitCode, Every},
    FaultKey{"no_progress", Kind::Flag, Take | Delete},
    FaultKey{"extra_output", Kind::Text, Every},
    FaultKey{"huge_output_bytes", Kind::ByteCount, Every},
    FaultKey{"non_utf8", Kind::Flag, Every},
    FaultKey{"hang", Kind::Flag, Every},
    FaultKey{"fail", Kind::Flag, Delete},
    FaultKey{"locked", Kind::RunCount, Take | Delete},
};

const FaultKey* Find(const std::string& key) {
    static const std::pair<const char*, CommandMask> prefixes[] = {
        {"take.", Take}, {"list.", List}, {"delete.", Delete}};
    for (const auto& [prefix, command] : prefixes) {
        const std::string text = prefix;
        if (key.rfind(text, 0) != 0)
            continue;
        const std::string name = key.substr(text.size());
        for (const auto& candidate : Keys) {
            if (name == candidate.name && (candidate.commands & command) != 0)
                return &candidate;
        }
        return nullptr;
    }
    return nullptr;
}

std::optional<long long> ParseInteger(const std::string& text) {
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    long long value = 0;
    size_t i = 0;
    const bool negative = text[0] == '-';
    if (negative)
        i = 1;
    if (i == text.size())
        return std::nullopt;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

bool InRange(const std::string& text, long long low, long long high) {
    const auto value = ParseInteger(text);
    return value && *value >= low && *value <= high;
}

long long IntegerOr(const State& state, const std::string& key, long long fallback) {
    const auto it = state.faults.find(key);
    if (it == state.faults.end())
        return fallback;
    return ParseInteger(it->second).value_or(fallback);
}

} // namespace

std::string CheckFault(const std::string& key, const std::string& value) {
    if (IsOutputKey(key))
        return CheckOutputSetting(key, value);
    const FaultKey* fault = Find(key);
    if (fault == nullptr)
        return "unknown key '" + key + "'";
    if (value.empty())
        return ""; // clears the key
    switch (fault->kind) {
    case Kind::Milliseconds:
        return InRange(value, 0, 86'400'000) ? "" : key + " takes 0 to 86400000 (ms)";
    case Kind::ExitCode:
        return InRange(value, 0, 255) ? "" : key + " takes 0 to 255";
    case Kind::Flag:
        return value == "0" || value == "1" ? "" : key + " takes 0 or 1";
    case Kind::ByteCount:
        return InRange(value, 0, INT64_C(1) << 32) ? "" : key + " takes 0 to 4294967296 (bytes)";
    case Kind::RunCount:
        return InRange(value, 0, 1000) ? "" : key + " takes 0 to 1000 (runs)";
    case Kind::Text:
        return "";
    }
    return "";
}

CommandFaults FaultsFor(const State& state, const std::string& command) {
    const std::string prefix = command + ".";
    CommandFaults faults;
    faults.durationMs = IntegerOr(state, prefix + "duration_ms", 0);
    if (state.faults.count(prefix + "exit_code") != 0)
        faults.exitCode = static_cast<int>(IntegerOr(state, prefix + "exit_code", 0));
    faults.noProgress = IntegerOr(state, prefix + "no_progress", 0) == 1;
    const auto extra = state.faults.find(prefix + "extra_output");
    if (extra != state.faults.end())
        faults.extraOutput = extra->second;
    faults.hugeOutputBytes = IntegerOr(state, prefix + "huge_output_bytes", 0);
    faults.nonUtf8 = IntegerOr(state, prefix + "non_utf8", 0) == 1;
    faults.hang = IntegerOr(state, prefix + "hang", 0) == 1;
    faults.fail = IntegerOr(state, prefix + "fail", 0) == 1;
    return faults;
}

bool UseUpLockedRun(State& state, const std::string& command) {
    const std::string key = command + ".locked";
    const long long runs = IntegerOr(state, key, 0);
    if (runs <= 0)
        return false;
    if (runs == 1)
        state.faults.erase(key);
    else
        state.faults[key] = std::to_string(runs - 1);
    return true;
}

} // namespace VBoxManageStandin
