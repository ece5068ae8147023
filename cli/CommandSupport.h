#pragma once

#include "cli/Series.h"
#include "cli/SnapshotOperations.h"
#include "config/AppConfig.h"
#include "schedule/MachineLock.h"
#include "vm/VmControl.h"

#include <future>
#include <memory>
#include <optional>
#include <string>

namespace Tarnwick::Cli {

// What the commands share: messages on standard error, the settings, the folder check, running
// VirtualBox off the main thread, and a machine's identity and lock.

// "tarnwick-cli: <text>" on standard error.
void Complain(const std::string& text);

// The settings the window saved, or the built-in ones without a file. A file that cannot be read
// (the reporter has said why) stops the command, naming the file, unless every value it needs
// was given as an option (`everyValueGiven`): a warning then, and the command goes on with the
// built-in values behind the options.
std::unique_ptr<AppConfig::AppConfig> ReadSettings(bool everyValueGiven);

// The folder, checked for VBoxManage, so a wrong folder is a usage error rather than a failed
// snapshot.
bool HasVBoxManage(const std::string& folder);

// Runs a VirtualBox operation on a thread of its own, as the window's workers run them: its
// failure arrives as one OperationFailure, reported once by the caller.
template <class Operation> auto OffMainThread(Operation operation) {
    return std::async(std::launch::async, std::move(operation)).get();
}

// The machines VirtualBox lists; none after a failed list (reported).
std::optional<Vm::MachineList> ListMachinesReported(const std::string& vboxFolder,
                                                    std::int32_t timeoutSeconds);

// The machine's lock for this run, waiting up to `waitSeconds` (a stop request ends the wait).
// None when another run held it all that time or it could not be taken: the reason is reported
// (Error.log names the other run).
std::optional<Schedule::MachineLock> LockMachine(const Vm::MachineIdentity& machine,
                                                 const std::string& holder, int waitSeconds,
                                                 const Cancellation& cancellation);

} // namespace Tarnwick::Cli
