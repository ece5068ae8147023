#pragma once

// The skeleton both worker bodies share: counting in and out, turning a failure into the text
// for the script, and the one call of the script callback on the UI thread.

#include "app/NativeCallRecord.h"
#include "engine/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::App {

// Counts the worker in, runs `steps` and calls the record's callback exactly once on the UI
// thread, waiting until it has run:
// - when the steps fail: counts out first, then calls back with (false, 56, text), where the
//   text is a standard exception's description ("Unknown exception" when it has none), a raised
//   string itself, or empty for anything else;
// - otherwise: calls back with `successArguments()`, then counts out (also when the callback
//   throws; a failing callback is never followed by a second one).
void RunWorkerBody(NativeCallRecord& record, const std::function<void()>& steps,
                   const std::function<std::vector<Engine::Value>()>& successArguments);

// What running a VBoxManage command gave.
struct CommandRun {
    std::int32_t exitCode = 0;
    std::string output;
};

// Runs `commandLine` with a runner of its own (the runner's default time-out when there is no
// `timeoutSeconds`). Raises `notInitiated` when no runner can be had and `notExecuted` when the
// run fails.
CommandRun RunCommand(const std::string& commandLine, std::optional<std::int32_t> timeoutSeconds,
                      const char* notInitiated, const char* notExecuted);

// Calls the record's callback with `arguments` on the UI thread and waits until it has run.
void CallBackOnUiThread(const NativeCallRecord& record,
                        const std::vector<Engine::Value>& arguments);

} // namespace Tarnwick::App
