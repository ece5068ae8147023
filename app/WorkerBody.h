#pragma once

// The skeleton both worker bodies share: counting in and out, turning a failure into the text
// for the script, and the one call of the script callback on the UI thread. Running and judging
// the VBoxManage commands is vm/'s (VBoxManageRuns.h).

#include "app/NativeCallRecord.h"
#include "engine/Value.h"

#include <functional>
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

// A worker's success callback arguments: `result`, error ID 0 and an empty text, then the
// call's own answers.
std::vector<Engine::Value> SuccessArguments(const Engine::Value& result,
                                            std::vector<Engine::Value> answers = {});

// Calls the record's callback with `arguments` on the UI thread and waits until it has run.
void CallBackOnUiThread(const NativeCallRecord& record,
                        const std::vector<Engine::Value>& arguments);

} // namespace Tarnwick::App
