#include "vm/VBoxManageRuns.h"

#include "support/Guarded.h"
#include "vm/CommandRun.h"
#include "vm/FailureDetail.h"

#include <optional>
#include <utility>

namespace Tarnwick::Vm {
namespace {

CommandRun RunListing(const std::string& commandLine, std::int32_t timeoutSeconds) {
    return RunCommand(commandLine, timeoutSeconds,
                      "Child process could not be initiated to list snapshots.",
                      "Could not execute child process to list snapshots.");
}

} // namespace

MachineList RunListVms(const std::string& commandLine, std::int32_t timeoutSeconds) {
    const CommandRun run =
        RunCommand(commandLine, timeoutSeconds,
                   "Child process could not be initiated to get virtual machine names.",
                   "Could not execute child process to get virtual machine names.");
    if (const std::optional<std::string> reason = JudgeListVmsRun(run.exitCode, run.output))
        Raise(*reason);
    return ParseMachineList(run.output);
}

std::string RunTakeSnapshot(const std::string& commandLine, std::int32_t timeoutSeconds,
                            ChildProcess::ProgressObserver observer) {
    CommandRun run = RunCommand(
        commandLine, timeoutSeconds, "Child process could not be initiated to take a snapshot.",
        "Could not execute child process to take a snapshot.", std::move(observer));
    if (const std::optional<std::string> reason = JudgeSnapshotRun(run.exitCode, run.output))
        Raise(*reason);
    return std::move(run.output);
}

std::string TakenSnapshotUuid(const std::string& takeOutput, std::string_view snapshotName,
                              const std::string& listCommandLine, std::int32_t timeoutSeconds) {
    if (std::optional<std::string> uuid = ParseTakenSnapshotUuid(takeOutput))
        return std::move(*uuid);
    if (const std::optional<SnapshotTree> tree =
            ReadSnapshotListRun(RunListing(listCommandLine, timeoutSeconds))) {
        if (std::optional<std::string> uuid =
                TakenSnapshotUuidFromList(*tree, snapshotName, takeOutput))
            return std::move(*uuid);
    }
    Raise(WithOutput("Take snapshot command did not report the UUID of the new snapshot.",
                     takeOutput));
}

SnapshotTree RunListSnapshots(const std::string& commandLine, const std::string& infoCommandLine,
                              std::int32_t timeoutSeconds) {
    return JudgeSnapshotListRun(RunListing(commandLine, timeoutSeconds),
                                [&] { return RunListing(infoCommandLine, timeoutSeconds); });
}

void RunDeleteSnapshot(const std::string& commandLine, std::int32_t timeoutSeconds) {
    const CommandRun run = RunCommand(commandLine, timeoutSeconds,
                                      "Child process could not be initiated to delete a snapshot.",
                                      "Could not execute child process to delete a snapshot.");
    if (const std::optional<std::string> reason = JudgeSnapshotDelete(run.exitCode, run.output))
        Raise(*reason);
}

} // namespace Tarnwick::Vm
