#include "app/WorkerBody.h"

#include "app/AppState.h"
#include "engine/GuiThreadExecutor.h"
#include "support/ErrorIds.h"

#include <exception>
#include <optional>
#include <string>

namespace Tarnwick::App {
namespace {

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

// Counts a worker out when it goes away, also when the callback it guards throws.
class CountOutOnLeaving {
public:
    CountOutOnLeaving() = default;
    ~CountOutOnLeaving() { ActiveWorkerCount.fetch_sub(1); }
    CountOutOnLeaving(const CountOutOnLeaving&) = delete;
    CountOutOnLeaving& operator=(const CountOutOnLeaving&) = delete;
};

} // namespace

std::vector<Engine::Value> SuccessArguments(const Engine::Value& result,
                                            std::vector<Engine::Value> answers) {
    answers.insert(answers.begin(), {result, Engine::Value::Int(0), Engine::Value::String("")});
    return answers;
}

void CallBackOnUiThread(const NativeCallRecord& record,
                        const std::vector<Engine::Value>& arguments) {
    GuiThreadExecutor::Execute([&] {
        if (const auto callback = record.Callback.AsFunction())
            callback->Invoke(arguments); // its result is of no interest
    });
}

void RunWorkerBody(NativeCallRecord& record, const std::function<void()>& steps,
                   const std::function<std::vector<Engine::Value>()>& successArguments) {
    ActiveWorkerCount.fetch_add(1);
    if (const std::optional<std::string> failure = RunCatchingFailure(steps)) {
        ActiveWorkerCount.fetch_sub(1);
        record.Result = Engine::Value::Bool(false);
        record.ErrorId = Engine::Value::Int(ErrorId::WorkerFailure);
        record.ErrorMessage = Engine::Value::String(*failure);
        CallBackOnUiThread(record, {record.Result, record.ErrorId, record.ErrorMessage});
        return;
    }
    // Outside the failure handling: a callback that fails is never followed by a second one.
    const CountOutOnLeaving countOut;
    CallBackOnUiThread(record, successArguments());
}

} // namespace Tarnwick::App
