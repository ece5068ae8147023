#include "vm/WorkerOutcome.h"

#include "app/GuiThreadExecutor.h"
#include "support/ErrorReporter.h"

#include <exception>

namespace Tarnwick::VmControl {

std::optional<std::string> RunCatchingFailure(const std::function<void()>& steps) {
    try {
        steps();
        return std::nullopt;
    } catch (const std::exception& e) {
        const std::string description = e.what();
        return description.empty() ? "Unknown exception" : description;
    } catch (const std::string& text) {
        return text;
    } catch (...) {
        return std::string();
    }
}

void CallBackOnUiThread(const NativeCallRecord& record, std::vector<Engine::Value> arguments) {
    GuiThreadExecutor::Execute([&] {
        if (const auto callback = record.Callback.AsFunction())
            callback->Invoke(arguments); // its result is of no interest
    });
}

void CallBackWithFailure(NativeCallRecord& record, const std::string& text) {
    record.Result = Engine::Value::Bool(false);
    record.ErrorId = Engine::Value::Int(ErrorIdWorkerFailure);
    record.ErrorMessage = Engine::Value::String(text);
    CallBackOnUiThread(record, {record.Result, record.ErrorId, record.ErrorMessage});
}

} // namespace Tarnwick::VmControl

#include "app/AppState.h"

namespace Tarnwick::VmControl {

CountOutOnLeaving::~CountOutOnLeaving() {
    ActiveWorkerCount.fetch_sub(1);
}

} // namespace Tarnwick::VmControl
