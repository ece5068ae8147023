#include "cli/CommandSupport.h"

#include "cli/VBoxManageOperations.h"
#include "config/SettingDefaults.h"
#include "config/SettingsReader.h"
#include "support/ErrorIds.h"
#include "support/ErrorReporter.h"
#include "vm/VBoxManageNames.h"

#include <cstdio>
#include <filesystem>

namespace Tarnwick::Cli {

void Complain(const std::string& text) {
    std::fprintf(stderr, "tarnwick-cli: %s\n", text.c_str());
}

std::unique_ptr<AppConfig::AppConfig> ReadSettings(bool everyValueGiven) {
    std::unique_ptr<AppConfig::AppConfig> settings = AppConfig::ReadAppConfig();
    if (settings)
        return settings;
    const std::string file = "the settings file \"" + AppConfig::SettingsFilePathText() + "\"";
    if (!everyValueGiven) {
        Complain(file + " cannot be read; give every value as an option or repair it");
        return nullptr;
    }
    Complain("warning: " + file + " cannot be read; going on with the values given as options");
    settings = std::make_unique<AppConfig::AppConfig>();
    settings->SetSnapsTimeout(AppConfig::DefaultSnapsTimeout);
    settings->SetIsRetryBusy(AppConfig::DefaultIsRetryBusy);
    return settings;
}

bool HasVBoxManage(const std::string& folder) {
    std::error_code ignored;
    const std::filesystem::path program =
        std::filesystem::path(folder) / Vm::VBoxManageExecutableName;
    if (std::filesystem::is_regular_file(program, ignored))
        return true;
    Complain("there is no " + Vm::VBoxManageExecutableName + " in \"" + folder +
             "\"; name VirtualBox's folder with --vbox-path");
    return false;
}

std::optional<Vm::MachineList> ListMachinesReported(const std::string& vboxFolder,
                                                    std::int32_t timeoutSeconds) {
    try {
        return OffMainThread([&] { return ListMachines(vboxFolder, timeoutSeconds); });
    } catch (const OperationFailure& failure) {
        ReportError(failure.errorId, failure.text);
    }
    return std::nullopt;
}

std::optional<Schedule::MachineLock> LockMachine(const Vm::MachineIdentity& machine,
                                                 const std::string& holder, int waitSeconds,
                                                 const Cancellation& cancellation) {
    Schedule::MachineLockResult result =
        Schedule::AcquireMachineLock(machine.uuid, holder, std::chrono::seconds(waitSeconds),
                                     [&cancellation] { return cancellation.Requested(); });
    if (auto* lock = std::get_if<Schedule::MachineLock>(&result))
        return std::move(*lock);
    if (const auto* held = std::get_if<Schedule::MachineLockHeld>(&result)) {
        ReportError(ErrorId::MachineLocked,
                    "Another Tarnwick run holds the machine \"" + machine.name + "\" (" +
                        machine.uuid + ").\n\nIt is " + held->holder + ". This run waited " +
                        std::to_string(waitSeconds) + " s for it and took nothing.");
        return std::nullopt;
    }
    ReportError(ErrorId::MachineLocked, "The machine \"" + machine.name +
                                            "\" could not be locked for this run.\n\n" +
                                            std::get<Schedule::MachineLockFailed>(result).reason);
    return std::nullopt;
}

} // namespace Tarnwick::Cli
