#pragma once

// What the two worker bodies share: turning a failure into the text for the script, and the
// one call of the script callback on the UI thread.

#include "app/engine/Value.h"
#include "vm/NativeCallRecord.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::VmControl {

// Runs `steps`. When they fail, returns the text handed to the script: a standard exception's
// description ("Unknown exception" when it has none), a raised string itself, an empty text for
// anything else. Nothing when they succeed.
std::optional<std::string> RunCatchingFailure(const std::function<void()>& steps);

// Calls the record's callback with `arguments` on the UI thread and waits until it has run.
void CallBackOnUiThread(const NativeCallRecord& record, std::vector<Engine::Value> arguments);

// The failure outcome: Result false, ErrorId 56, ErrorMessage the text; then the callback with
// these three.
void CallBackWithFailure(NativeCallRecord& record, const std::string& text);

} // namespace Tarnwick::VmControl

namespace Tarnwick::VmControl {

// Counts a worker out of ActiveWorkerCount when it goes away, also when the callback it guards
// throws.
class CountOutOnLeaving {
public:
    CountOutOnLeaving() = default;
    ~CountOutOnLeaving();
    CountOutOnLeaving(const CountOutOnLeaving&) = delete;
    CountOutOnLeaving& operator=(const CountOutOnLeaving&) = delete;
};

} // namespace Tarnwick::VmControl
