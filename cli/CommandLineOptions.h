#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Tarnwick::Cli {

// `take`: what the user gave; what is left out comes from the settings file.
struct TakeOptions {
    std::string vmName;
    std::optional<int> count;           // 1..500
    std::optional<int> intervalSeconds; // 1..36000
    std::optional<std::string> prefix;
    std::optional<int> timeoutSeconds; // 10..600
    std::optional<bool> delayFirst;
    std::optional<int> keepNewest; // 1..250
    bool keepAll = false;          // keep every snapshot, whatever the settings say
    std::optional<std::string> vboxPath;
    // --description: Tarnwick's line when given without a text, the text when given one, none
    // with --no-description (an empty optional inside: the settings decide).
    std::optional<std::optional<std::string>> description;
    bool noDescription = false;
    std::optional<bool> live;
    std::optional<bool> continueNumbering;
    std::optional<bool> retryBusy;
    // Not for users: shortens the waits before trying a busy machine again, for tests.
    std::optional<int> busyWaitUnitMs;
};

// `list-vms`.
struct ListVmsOptions {
    std::optional<std::string> vboxPath;
    std::optional<int> timeoutSeconds; // 10..600
};

// The command line read: a command to run, or an exit code when parsing already said all
// there is to say (--help, --version: 0; a bad option: 2, after a message naming it).
using Invocation = std::variant<TakeOptions, ListVmsOptions, int>;

Invocation ParseCommandLine(const std::vector<std::string>& arguments);

} // namespace Tarnwick::Cli
