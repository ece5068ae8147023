#include "vm/VBoxManageRuns.h"

#include "support/Guarded.h"
#include "vm/CommandRun.h"
#include "vm/FailureDetail.h"
#include "vm/VmControl.h"

#include <optional>

namespace Tarnwick::Vm {

std::vector<std::string> RunListVms(const std::string& commandLine, std::int32_t timeoutSeconds) {
    const CommandRun run =
        RunCommand(commandLine, timeoutSeconds,
                   "Child process could not be initiated to get virtual machine names.",
                   "Could not execute child process to get virtual machine names.");
    if (const std::optional<std::string> reason = JudgeListVmsRun(run.exitCode, run.output))
        Raise(*reason);
    return ParseVmNames(run.output);
}

std::string RunTakeSnapshot(const std::string& commandLine, std::int32_t timeoutSeconds) {
    CommandRun run = RunCommand(commandLine, timeoutSeconds,
                                "Child process could not be initiated to take a snapshot.",
                                "Could not execute child process to take a snapshot.");
    if (const std::optional<std::string> reason = JudgeSnapshotRun(run.exitCode, run.output))
        Raise(*reason);
    return std::move(run.output);
}

std::string TakenSnapshotUuid(const std::string& takeOutput) {
    std::optional<std::string> uuid = ParseTakenSnapshotUuid(takeOutput);
    if (!uuid)
        Raise(WithOutput("Take snapshot command did not report the UUID of the new snapshot.",
                         takeOutput));
    return std::move(*uuid);
}

SnapshotTree RunListSnapshots(const std::string& commandLine, std::int32_t timeoutSeconds) {
    const CommandRun run = RunCommand(commandLine, timeoutSeconds,
                                      "Child process could not be initiated to list snapshots.",
                                      "Could not execute child process to list snapshots.");
    return JudgeSnapshotListRun(run.exitCode, run.output);
}

void RunDeleteSnapshot(const std::string& commandLine, std::string_view snapshotUuid,
                       std::int32_t timeoutSeconds) {
    const CommandRun run = RunCommand(commandLine, timeoutSeconds,
                                      "Child process could not be initiated to delete a snapshot.",
                                      "Could not execute child process to delete a snapshot.");
    if (const std::optional<std::string> reason =
            JudgeSnapshotDelete(run.exitCode, run.output, snapshotUuid))
        Raise(*reason);
}

} // namespace Tarnwick::Vm
