#include "app/AppState.h"
#include "app/GuiThreadExecutor.h"
#include "support/ErrorReporter.h"
#include "support/Guarded.h"
#include "vm/ChildProcess.h"
#include "vm/MachineDropDown.h"
#include "vm/VmControl.h"
#include "vm/VmWorkers.h"
#include "vm/WorkerOutcome.h"

#include <chrono>
#include <memory>
#include <new>
#include <thread>

namespace Tarnwick::VmControl {

void UpdateVmNamesWorker(UpdateVmNamesParams params) {
    ActiveWorkerCount.fetch_add(1);
    std::int32_t selectedIndex = 0;
    const std::optional<std::string> failure = RunCatchingFailure([&] {
        std::string output;
        {
            // Created without throwing, so that a runner that cannot be had gets its own text.
            const std::unique_ptr<ChildProcess::ChildProcess> runner(
                new (std::nothrow) ChildProcess::ChildProcess(params.CommandLine));
            if (!runner)
                Raise("Child process could not be initiated to get virtual machine names.");
            if (!runner->ExecuteProc())
                Raise("Could not execute child process to get virtual machine names.");
            if (runner->GetProcExitCode() != 0)
                Raise("Child process did not exit correctly while getting virtual machine names.");
            output = runner->GetOutput();
        }
        const std::vector<std::string> names = ParseVmNames(output);
        const std::string markup = BuildVmOptionsMarkup(names);
        selectedIndex = names.empty() ? 0 : 1;
        if (MainWindowHandle == nullptr)
            Raise("Could not retrieve Sciter frame handle.");
        // These stay when the drop-down cannot be filled.
        params.ErrorId = Engine::Value::Int(ErrorIdMachineListNotPlaced);
        params.ErrorMessage = Engine::Value::String("Combo box could not be updated correctly.");
        GuiThreadExecutor::Execute([&] {
            if (!FillMachineDropDown(markup, selectedIndex))
                return;
            params.ErrorId = Engine::Value::Int(0);
            params.ErrorMessage = Engine::Value::String("");
            params.Result = Engine::Value::Bool(true);
        });
        // Lets the drop-down settle before the script restores its selection in the callback.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    if (failure) {
        ActiveWorkerCount.fetch_sub(1);
        CallBackWithFailure(params, *failure);
        return;
    }
    // Outside the failure handling: a callback that fails is never followed by a second one.
    const CountOutOnLeaving countOut;
    CallBackOnUiThread(params, {params.Result, params.ErrorId, params.ErrorMessage,
                                Engine::Value::Int(selectedIndex)});
}

} // namespace Tarnwick::VmControl
