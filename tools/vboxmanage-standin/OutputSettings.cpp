#include "OutputSettings.h"

#include "Platform.h"

#include <array>
#include <utility>

namespace VBoxManageStandin {

namespace {

constexpr const char* WarningsKey = "output.warnings";
constexpr const char* LanguageKey = "output.language";

// VirtualBox 7.0.16 and later, when LOGNAME or USER names another user than the effective one
// (after su, in some cron and service environments).
constexpr const char* UserWarning =
    "WARNING: Environment variable LOGNAME or USER does not correspond to effective user id.\n";

// Linux's /usr/bin/VBoxManage wrapper when the kernel module is missing; it runs before
// VBoxManage itself.
constexpr const char* DriverWarning =
    "WARNING: The vboxdrv kernel module is not loaded. Either there is no module\n"
    "         available for the current kernel (6.1.0-28-amd64) or it failed to\n"
    "         load. Please recompile the kernel module and install it by\n"
    "\n"
    "           sudo /sbin/vboxconfig\n"
    "\n"
    "         You will not be able to start VMs until this problem is fixed.\n";

// VBoxManage's Russian catalogue, for the messages the stand-in prints.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> Russian{{
    {"Snapshot taken. UUID: %s\n", "Снимок сделан. UUID: %s\n"},
    {"This machine does not have any snapshots\n", "У этой машины нет снимков\n"},
    {"Deleting snapshot '%s' (%s)\n", "Удаление снимка '%s' (%s)\n"},
    {"Failed to take snapshot", "Не удалось сделать снимок"},
    {"Snapshot operation failed", "Не удалось провести операцию над снимком"},
}};

struct Settings {
    std::string warnings;
    std::string language;
};

Settings& Current() {
    static Settings settings;
    return settings;
}

std::string Setting(const State& state, const char* key) {
    const auto found = state.faults.find(key);
    return found == state.faults.end() ? std::string() : found->second;
}

} // namespace

bool IsOutputKey(const std::string& key) {
    return key == WarningsKey || key == LanguageKey;
}

std::string CheckOutputSetting(const std::string& key, const std::string& value) {
    if (value.empty())
        return "";
    if (key == WarningsKey)
        return value == "user" || value == "vboxdrv" || value == "both"
                   ? ""
                   : key + " takes user, vboxdrv or both";
    return value == "en" || value == "ru" ? "" : key + " takes en or ru";
}

void ApplyOutputSettings(const State& state) {
    Current() = {Setting(state, WarningsKey), Setting(state, LanguageKey)};
}

std::string WarningLines() {
    const std::string& warnings = Current().warnings;
    std::string lines;
    if (warnings == "vboxdrv" || warnings == "both")
        lines += DriverWarning;
    if (warnings == "user" || warnings == "both")
        lines += UserWarning;
    return lines;
}

std::string Message(std::string_view english, std::initializer_list<std::string> arguments) {
    std::string_view chosen = english;
    if (Current().language == "ru") {
        for (const auto& [source, translation] : Russian) {
            if (source == english)
                chosen = translation;
        }
    }
    // The message in the code page VBoxManage writes (the arguments already are in it).
    const std::string pattern = ToOutputCodePage(std::string(chosen));
    std::string text;
    auto next = arguments.begin();
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern.substr(at, 2) == "%s" && next != arguments.end()) {
            text += *next++;
            ++at;
        } else {
            text += pattern[at];
        }
    }
    return text;
}

} // namespace VBoxManageStandin
