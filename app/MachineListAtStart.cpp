/*
 * Starts `list vms` on its own thread right after the settings are read. Its outcome goes to the
 * first later request that asks for the same command line and time-out. The future waits in a slot
 * guarded by a mutex, and the first request empties that slot whatever it asked, so the early list
 * is handed out at most once.
 */
#include "app/MachineListAtStart.h"

#include "app/AppState.h"
#include "support/StartupTrace.h"
#include "vm/VBoxManageNames.h"
#include "vm/VBoxManageRuns.h"

#include <filesystem>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

namespace Tarnwick::App {
namespace {

struct EarlyList {
    std::string commandLine;
    std::int32_t timeoutSeconds = 0;
    // Carries either the listing's result or the exception it threw.
    std::future<Vm::MachineList> outcome;
};

std::mutex guard;
std::optional<EarlyList> early;
// Only the first request after the start may take the early list; any request drops it.
bool asked = false;

bool HoldsVBoxManage(const std::string& vboxFolder) {
    std::error_code error;
    // Joins the folder, the separator and the executable name. Errors go into `error`, so a
    // missing folder gives false instead of throwing.
    const std::filesystem::path program(vboxFolder + Vm::VBoxManagePathSeparator +
                                        Vm::VBoxManageExecutableName);
    return std::filesystem::is_regular_file(program, error);
}

} // namespace

void StartListingMachinesEarly(const std::string& vboxFolder, std::int32_t timeoutSeconds) {
    if (vboxFolder.empty() || !HoldsVBoxManage(vboxFolder))
        return;
    std::promise<Vm::MachineList> promise;
    EarlyList list{Vm::ListVmsCommandLine(vboxFolder), timeoutSeconds, promise.get_future()};
    // Counted before the thread starts, so a shutdown drain sees it even if the thread has not
    // begun; the thread decrements the count after both success and failure.
    ++ActiveWorkerCount;
    std::thread([commandLine = list.commandLine, timeoutSeconds,
                 promise = std::move(promise)]() mutable {
        TraceStartup("listing machines early");
        try {
            promise.set_value(Vm::RunListVms(commandLine, timeoutSeconds));
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
        TraceStartup("machines listed early");
        --ActiveWorkerCount;
    }).detach();
    // Stored only after the thread has started; a request that arrives in between finds nothing
    // and runs its own listing.
    const std::lock_guard lock(guard);
    early = std::move(list);
    asked = false;
}

std::optional<Vm::MachineList> TakeEarlyMachineList(const std::string& commandLine,
                                                    std::int32_t timeoutSeconds) {
    std::optional<EarlyList> taken;
    {
        const std::lock_guard lock(guard);
        if (!asked)
            taken = std::move(early);
        asked = true;
        early.reset();
    }
    // Any mismatch drops the list, for example when the folder in the form changed before the
    // first request.
    if (!taken || taken->commandLine != commandLine || taken->timeoutSeconds != timeoutSeconds)
        return std::nullopt;
    // Blocks until the thread has finished and rethrows the exception it stored.
    return taken->outcome.get();
}

} // namespace Tarnwick::App
