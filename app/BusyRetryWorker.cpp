/*
 * Decides in a worker whether a failed snapshot should be tried again because the machine was
 * busy, and how long to wait first. The first body works out the answer. The second reports
 * success with four more values: busy, whether a retry is due, the wait in milliseconds and the
 * status text.
 */
#include "app/WorkerBody.h"
#include "app/Workers.h"
#include "vm/BusyMachine.h"

#include <chrono>
#include <cstdlib>
#include <optional>

namespace Tarnwick::App {
namespace {

// For tests only: TARNWICK_BUSY_WAIT_UNIT_MS (1 to 1000) shortens the waits' seconds; the
// product waits whole seconds.
std::chrono::milliseconds BusyWaitSecondLength() {
    const char* unit = std::getenv("TARNWICK_BUSY_WAIT_UNIT_MS");
    // A missing, non-numeric or out-of-range value gives 1000 ms. So "0" and "5000" both mean
    // whole seconds, while "10" makes each second last 10 ms.
    const long milliseconds = unit ? std::strtol(unit, nullptr, 10) : 0;
    return std::chrono::milliseconds(milliseconds >= 1 && milliseconds <= 1000 ? milliseconds
                                                                               : 1000);
}

} // namespace

void BusyRetryWorker(BusyRetryParams params) {
    bool busy = false;
    std::optional<Vm::BusyRetry> next;
    RunWorkerBody(
        params,
        [&] {
            busy = params.RetryBusy && Vm::IsMachineBusyFailure(params.FailureText);
            if (busy)
                next = Vm::NextBusyRetry(
                    params.RetriesDone,
                    params.MillisecondsLeft < 0
                        ? std::nullopt
                        : std::optional(std::chrono::milliseconds(params.MillisecondsLeft)),
                    BusyWaitSecondLength());
            // True even when no retry follows: the worker reports that it answered, not how the
            // snapshot went.
            params.Result = Engine::Value::Bool(true);
        },
        [&] {
            return SuccessArguments(
                params.Result,
                {Engine::Value::Bool(busy), Engine::Value::Bool(next.has_value()),
                 Engine::Value::Int(next ? static_cast<std::int32_t>(next->wait.count()) : 0),
                 Engine::Value::String(next ? next->statusText : "")});
        });
}

} // namespace Tarnwick::App
