/*
 * Turns a script's tisCallNativeAsync into a worker thread. CallNativeFunction packs the script's
 * arguments into a NativeCallRecord and picks the builder and worker for the function ID. Start
 * then has the builder read the rest from the form on the calling thread, and StartWorker hands
 * the filled parameters to a detached thread.
 */
#include "app/NativeAsync.h"

#include "app/CallParameters.h"
#include "app/Workers.h"
#include "support/Guarded.h"

#include <thread>
#include <utility>

namespace Tarnwick::App {
namespace {

// One detached thread per call; it owns its copy of the record. Whatever escapes the body is
// dropped here: the body has already called back when it could.
template <class Params> void StartWorker(void (*body)(Params), Params params) {
    // The parameters are moved into the lambda and, because it is mutable, moved on into the body,
    // so the thread holds nothing from the caller's stack.
    std::thread([body, params = std::move(params)]() mutable {
        try {
            body(std::move(params));
        } catch (...) {
        }
    }).detach();
}

// Fills the function's parameters with its builder and starts its worker.
template <class Params>
void Start(NativeCallRecord record, bool (*build)(Params&), void (*body)(Params),
           const char* buildFailure) {
    Params params(std::move(record));
    // The builder runs here, before any thread exists, so when it fails the call raises and no
    // worker starts.
    if (!build(params))
        Raise(buildFailure);
    StartWorker(body, std::move(params));
}

} // namespace

Engine::Value CallNativeFunction(Engine::Value functionId, Engine::Value callback,
                                 Engine::Value param1, Engine::Value param2, Engine::Value param3) {
    // The false given to Guarded is the answer when anything below raises.
    return Guarded(Operation::CallNativeFunction, Engine::Value::Bool(false), [&] {
        NativeCallRecord record;
        record.Param1 = std::move(param1);
        record.Param2 = std::move(param2);
        record.Param3 = std::move(param3);
        record.Callback = std::move(callback);

        // Only one case runs, so the record is moved from once.
        switch (functionId.ToInt()) {
        case TakeSnapshot:
            Start(std::move(record), &GetTakeSnapshotParams, &TakeSnapshotWorker,
                  "Could not get snapshot parameters required to take snapshots.");
            break;
        case UpdateVmNames:
            Start(std::move(record), &GetUpdateVmNamesParams, &UpdateVmNamesWorker,
                  "Could not get parameters required to query virtual machine names.");
            break;
        case ReadSnapshotDepth:
            Start(std::move(record), &GetReadSnapshotDepthParams, &ReadSnapshotDepthWorker,
                  "Could not get parameters required to read the snapshot depth.");
            break;
        case DeleteSnapshot:
            Start(std::move(record), &GetDeleteSnapshotParams, &DeleteSnapshotWorker,
                  "Could not get parameters required to delete a snapshot.");
            break;
        case BusyRetry:
            Start(std::move(record), &GetBusyRetryParams, &BusyRetryWorker,
                  "Could not get parameters required to try a busy machine again.");
            break;
        default:
            Raise("Invalid native async function ID.");
        }
        return Engine::Value();
    });
}

} // namespace Tarnwick::App
