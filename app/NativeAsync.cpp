#include "app/NativeAsync.h"

#include "app/VmControlForm.h"
#include "support/Guarded.h"
#include "vm/VmWorkers.h"

#include <thread>
#include <utility>

namespace Tarnwick::NativeAsync {
namespace {

// One detached thread per call; it owns its copy of the record. Whatever escapes the body is
// dropped here: the body has already called back when it could.
template <class Params> void StartWorker(void (*body)(Params), Params params) {
    std::thread([body, params = std::move(params)]() mutable {
        try {
            body(std::move(params));
        } catch (...) {
        }
    }).detach();
}

} // namespace

Engine::Value CallFunction(Engine::Value functionId, Engine::Value callback, Engine::Value param1,
                           Engine::Value param2, Engine::Value param3) {
    return Guarded(53, "Tarnwick::NativeAsync::CallFunction", Engine::Value::Bool(false), [&] {
        NativeCallRecord record;
        record.Param1 = std::move(param1);
        record.Param2 = std::move(param2);
        record.Param3 = std::move(param3);
        record.Callback = std::move(callback);

        switch (functionId.ToInt()) {
        case TakeSnapshot: {
            TakeSnapshotParams params(record);
            if (!VmControl::GetTakeSnapshotParams(params))
                Raise("Could not get snapshot parameters required to take snapshots.");
            StartWorker(&VmControl::TakeSnapshotWorker, std::move(params));
            break;
        }
        case UpdateVmNames: {
            UpdateVmNamesParams params(record);
            if (!VmControl::GetUpdateVmNamesParams(params))
                Raise("Could not get parameters required to query virtual machine names.");
            StartWorker(&VmControl::UpdateVmNamesWorker, std::move(params));
            break;
        }
        default:
            Raise("Invalid native async function ID.");
        }
        return Engine::Value();
    });
}

} // namespace Tarnwick::NativeAsync
