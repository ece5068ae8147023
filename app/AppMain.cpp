/*
 * Runs the window application from start to exit on the UI thread. AppMain records the UI thread,
 * installs the executor that workers use to reach it, and reads the settings. When the settings
 * were read, it starts the early machine listing before the window exists, so the two overlap. It
 * then installs the error presenter, the machine drop-down and the notifying window, all backed by
 * the main window, and loads and shows the document before running the main loop. After the loop
 * it removes the presenter and drains the workers, and only then uninstalls the executor.
 */
#include "app/AppMain.h"

#include "app/AppState.h"
#include "app/MachineDropDown.h"
#include "app/MachineListAtStart.h"
#include "app/MainForm.h"
#include "app/MainWindow.h"
#include "app/SeriesEndNotice.h"
#include "app/SettingsAtStart.h"
#include "config/AppConfig.h"
#include "engine/Engine.h"
#include "engine/GuiThreadExecutor.h"
#include "engine/Window.h"
#include "support/ErrorIds.h"
#include "support/ErrorReporter.h"
#include "support/MainThread.h"
#include "support/StartupTrace.h"

#include <thread>

namespace Tarnwick::App {
namespace {

// The error dialogue is the main document's "showError"; it returns when the user closed it.
void ShowErrorInMainDocument(const std::string& appVersion, std::int32_t errorId,
                             const std::string& message) {
    // Without a main window there is nowhere to show the dialogue, so this throws instead of
    // returning.
    MainWindow* mainWindow = MainWindow::Current();
    if (mainWindow == nullptr)
        throw std::runtime_error("There is no main window to show the error.");
    mainWindow->GetWindow().CallFunction("showError", {Engine::Value::String(appVersion),
                                                       Engine::Value::Int(errorId),
                                                       Engine::Value::String(message)});
}

// Forwards focus queries and notifications to the main window's engine window, which it holds by
// reference.
class MainWindowNotifying : public NotifyingWindow {
public:
    explicit MainWindowNotifying(Engine::Window& mainWindow) : window(mainWindow) {}
    bool HasFocus() override { return window.HasFocus(); }
    void Notify(const Engine::Notification& notification) override { window.Notify(notification); }

private:
    Engine::Window& window;
};

// The list the machine-list worker fills; it hands the rows markup to the form's own fill
// unchanged.
class MainWindowMachineDropDown : public MachineDropDown {
public:
    bool Fill(const std::string& rowsMarkup) override {
        return MainForm::FillMachineDropDown(rowsMarkup);
    }
};

} // namespace

bool DrainWorkers(std::chrono::milliseconds limit) {
    using namespace std::chrono_literals;
    constexpr auto step = 250ms;
    // Polls in 250 ms steps, so the wait can pass a limit that is not a multiple of the step. A
    // 900 ms limit sleeps at 0, 250, 500 and 750 ms, which is 1000 ms in all.
    for (auto waited = 0ms; ActiveWorkerCount.load() > 0 && waited < limit; waited += step)
        std::this_thread::sleep_for(step);
    // The count is read once more after the wait, so a worker that ended during the last step
    // counts as finished.
    const std::int32_t remaining = ActiveWorkerCount.load();
    if (remaining <= 0)
        return true;
    // The message gives the limit truncated to whole seconds, so a 900 ms limit reads as 0
    // seconds.
    ReportError(
        ErrorId::WorkersStillRunning,
        "There are still " + std::to_string(remaining) + " worker thread(s) running. Waited for " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
            " seconds but the threads have not finished.");
    return false;
}

int AppMain(const std::string& documentUri) {
    MainThreadId = std::this_thread::get_id();
    // The installation handle is kept until the end so that Uninstall receives the same one after
    // the drain.
    const GuiThreadExecutor::Installation executor = GuiThreadExecutor::Install();
    ReadSettingsAtStart();
    TraceStartup("settings read");
    // The early listing needs the folder and time-out from the settings; without settings nothing
    // starts here.
    if (CurrentAppConfig)
        StartListingMachinesEarly(CurrentAppConfig->GetVboxPath(),
                                  CurrentAppConfig->GetSnapsTimeout());

    MainWindow mainWindow;
    TraceStartup("main window created");
    // Installed only once the main window exists, because ShowErrorInMainDocument looks it up
    // through MainWindow::Current.
    SetErrorPresenter(&ShowErrorInMainDocument);
    SetMachineDropDown(std::make_shared<MainWindowMachineDropDown>());
    SetNotifyingWindow(std::make_shared<MainWindowNotifying>(mainWindow.GetWindow()));

    Engine::Window& window = mainWindow.GetWindow();
    window.Load(documentUri);
    window.Show();
    TraceStartup("main loop");
    const int exitCode = Engine::RunMainLoop();

    // From here on reports go to standard output and the log only.
    SetErrorPresenter(nullptr);
    // Uses the default 60-second limit; the result is not needed here because a timeout has
    // already been reported under ID 58.
    DrainWorkers();
    GuiThreadExecutor::Uninstall(executor);
    return exitCode;
}

} // namespace Tarnwick::App
