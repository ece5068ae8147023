#include "app/MachineDropDown.h"
#include "app/MachineListAtStart.h"
#include "app/MachineOptions.h"
#include "app/WindowSeries.h"
#include "app/WorkerBody.h"
#include "app/Workers.h"
#include "engine/GuiThreadExecutor.h"
#include "support/ErrorIds.h"
#include "support/Guarded.h"
#include "support/StartupTrace.h"
#include "vm/NoMachinesReason.h"
#include "vm/VBoxManageRuns.h"

#include <chrono>
#include <thread>

namespace Tarnwick::App {

void UpdateVmNamesWorker(UpdateVmNamesParams params) {
    std::int32_t selectedIndex = 0;
    RunWorkerBody(
        params,
        [&] {
            // Machines VirtualBox cannot read have no name to take a snapshot by: left out.
            // The list asked at start answers the first request when it asked the same.
            std::optional<Vm::MachineList> machines =
                TakeEarlyMachineList(params.CommandLine, params.TimeoutSeconds);
            TraceStartup(machines ? "early machine list taken" : "listing machines");
            if (!machines)
                machines = Vm::RunListVms(params.CommandLine, params.TimeoutSeconds);
            TraceStartup("machines listed");
            RememberListedMachines(*machines);
            const std::vector<std::string>& names = machines->names;
            // An empty list may be another account's doing: the page shows why then.
            const std::string markup = BuildVmOptionsMarkup(names, Vm::NoMachinesReason(*machines));
            selectedIndex = names.empty() ? 0 : 1;
            const std::shared_ptr<MachineDropDown> dropDown = CurrentMachineDropDown();
            if (!dropDown)
                Raise("Could not retrieve Sciter frame handle.");
            // These stay when the list cannot be filled.
            params.ErrorId = Engine::Value::Int(ErrorId::MachineListNotPlaced);
            params.ErrorMessage =
                Engine::Value::String("Combo box could not be updated correctly.");
            GuiThreadExecutor::Execute([&] {
                if (!dropDown->Fill(markup))
                    return;
                params.ErrorId = Engine::Value::Int(0);
                params.ErrorMessage = Engine::Value::String("");
                params.Result = Engine::Value::Bool(true);
            });
            // Lets the list settle before the script restores its selection in the callback.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        },
        [&] {
            return std::vector<Engine::Value>{params.Result, params.ErrorId, params.ErrorMessage,
                                              Engine::Value::Int(selectedIndex)};
        });
}

} // namespace Tarnwick::App
