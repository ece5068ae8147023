#pragma once

#include "app/engine/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace Tarnwick {

namespace Engine {
class Window;
}

// The main window and the script bridge: it creates the engine's main window and answers the
// documents' calls of the five native functions (tisErrorAlert, tisPopulateFormValues,
// tisSaveFormValues, tisPopulateAboutWindow, tisCallNativeAsync). A call with another name or
// another argument count is not handled: the script sees a missing method.
class SciterFrame {
public:
    SciterFrame();
    SciterFrame(const SciterFrame&) = delete;
    SciterFrame& operator=(const SciterFrame&) = delete;

    // The engine's window; it belongs to the engine and outlives this object.
    Engine::Window& GetWindow() const { return window; }

    // The function table. Answers every window of the app (dialogues call tisCallNativeAsync
    // themselves). UI thread only.
    static std::optional<Engine::Value> HandleScriptCall(const std::string& name,
                                                         const std::vector<Engine::Value>& args);

private:
    Engine::Window& window;
};

} // namespace Tarnwick
