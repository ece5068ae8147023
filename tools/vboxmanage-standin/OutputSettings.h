#pragma once

#include "State.h"

#include <initializer_list>
#include <string>
#include <string_view>

// How the stand-in speaks, as real installations do: warning lines that come before every
// command's output, and VirtualBox's UI language. Kept in the state as "output.warnings"
// ("user", "vboxdrv" or "both") and "output.language" ("en" or "ru").
namespace VBoxManageStandin {

bool IsOutputKey(const std::string& key);
// Empty text when `value` is one of the values of the setting `key` (an empty value clears it);
// otherwise why not.
std::string CheckOutputSetting(const std::string& key, const std::string& value);

// Reads the settings from the state for the rest of this run.
void ApplyOutputSettings(const State& state);

// The warning lines this run prints on stdout before its output (empty when none).
std::string WarningLines();

// `english`, one of VBoxManage's own messages, in the language set, with each "%s" replaced by
// the next of `arguments`; a message without a translation stays English.
std::string Message(std::string_view english, std::initializer_list<std::string> arguments = {});

} // namespace VBoxManageStandin
