#pragma once

#include "engine/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::Engine {
class Window;
}

namespace Tarnwick::App {

// The main window and the script bridge: it creates the engine's main window and answers the
// documents' calls of the native functions (tisErrorAlert, tisPopulateFormValues,
// tisSaveFormValues, tisPopulateAboutWindow, tisCallNativeAsync, tisNotifySeriesEnd). A call with
// another name or another argument count is not handled: the script sees a missing method.
//
// Closing it, whatever closes it, runs the save on exit first (SaveFormValues with isExiting).
// There is one main window per run. AppMain creates it before the main loop and keeps it to the
// end of the run; Current() finds it from any thread (null before and after).
class MainWindow {
public:
    MainWindow();
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    static MainWindow* Current();

    // The engine's window; it belongs to the engine and outlives this object.
    Engine::Window& GetWindow() const { return window; }

    // The function table. Answers every window of the app (dialogues call tisCallNativeAsync
    // themselves). UI thread only.
    static std::optional<Engine::Value> HandleScriptCall(const std::string& name,
                                                         const std::vector<Engine::Value>& args);

private:
    Engine::Window& window;
};

} // namespace Tarnwick::App
