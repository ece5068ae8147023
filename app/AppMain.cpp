#include "app/AppMain.h"

#include "app/AppState.h"
#include "app/SciterFrame.h"
#include "app/VmControlForm.h"
#include "app/engine/Engine.h"
#include "app/engine/GuiThreadExecutorInstallation.h"
#include "app/engine/Window.h"
#include "config/SettingsReader.h"
#include "support/ErrorReporter.h"
#include "vm/MachineDropDown.h"

#include <thread>

namespace Tarnwick {
namespace {

// The error dialogue is the main document's "showError"; it returns when the user closed it.
void ShowErrorInMainDocument(const std::string& appVersion, std::int32_t errorId,
                             const std::string& message) {
    MainWindowHandle->CallFunction("showError",
                                   {Engine::Value::String(appVersion), Engine::Value::Int(errorId),
                                    Engine::Value::String(message)});
}

} // namespace

bool DrainWorkers(std::chrono::milliseconds limit) {
    using namespace std::chrono_literals;
    constexpr auto step = 250ms;
    for (auto waited = 0ms; ActiveWorkerCount.load() > 0 && waited < limit; waited += step)
        std::this_thread::sleep_for(step);
    const std::int32_t remaining = ActiveWorkerCount.load();
    if (remaining <= 0)
        return true;
    ReportError(
        ErrorIdWorkersStillRunning,
        "There are still " + std::to_string(remaining) + " worker thread(s) running. Waited for " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
            " seconds but the threads have not finished.");
    return false;
}

int AppMain(const std::string& documentUri) {
    MainThreadId = std::this_thread::get_id();
    const GuiThreadExecutor::Installation executor = GuiThreadExecutor::Install();
    CurrentAppConfig = AppConfig::ReadAppConfig();

    SciterFrame frame;
    MainFrame = &frame;
    MainWindowHandle = &frame.GetWindow();
    SetErrorPresenter(&ShowErrorInMainDocument);
    VmControl::SetMachineDropDownFiller(&VmControl::FillMainWindowMachineDropDown);

    MainWindowHandle->Load(documentUri);
    MainWindowHandle->Show();
    const int exitCode = Engine::RunMainLoop();

    // From here on reports go to standard output and the log only.
    MainFrame = nullptr;
    DrainWorkers();
    GuiThreadExecutor::Uninstall(executor);
    return exitCode;
}

} // namespace Tarnwick
