#pragma once

#include "engine/Engine.h"
#include "engine/Value.h"
#include "engine/Window.h"

#include <chrono>
#include <functional>
#include <glib.h>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Tarnwick::Engine {
// Readable values in test failures.
inline void PrintTo(const Value& value, std::ostream* out) {
    static const char* const types[] = {"undefined", "bool", "int", "double", "string", "function"};
    *out << types[static_cast<int>(value.GetType())] << " " << value.ToString();
}
} // namespace Tarnwick::Engine

namespace Tarnwick::Testing {

// A display of this test process's own (Xvfb on a free display number, optionally with openbox
// as window manager), so GUI tests running side by side never see each other's windows. The
// servers end with the process.
class VirtualDisplay {
public:
    explicit VirtualDisplay(bool withWindowManager);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& Name() const { return name; }
    // Points this process (and the programs it starts) at this display, on X11, without the
    // accessibility bus.
    void MakeCurrent() const;

private:
    pid_t server = -1;
    pid_t windowManager = -1;
    std::string name;
};

// Runs the main context until `done` holds or `limit` has passed; returns whether it holds.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(15));
// Runs the main context for `duration`.
void PumpFor(std::chrono::milliseconds duration);
// With TARNWICK_GUI_SCREENSHOTS=<folder> set, saves the whole display as <folder>/<name>.png
// (imagemagick's import), to look at what the tests render.
void SaveScreenshot(const std::string& name);

// Every GUI test: its own display, the engine started on the test documents (served from the
// bundle under /tests/), and a main window whose handler records calls and answers:
//   ready()        the document has loaded (DOMContentLoaded)
//   echo(v)        returns v
//   keep(f)        keeps f (a function) in `keptFunction`
//   fail(text)     throws text
//   record(...)    any arguments, recorded in `calls`
// plus whatever `extraHandler` answers first.
class GuiTest : public ::testing::Test {
protected:
    static bool WithWindowManager() { return false; }

    void SetUp() override;
    void StartEngine(bool withWindowManager);
    // Creates the main window, loads this://app/<document>, shows it and waits for ready().
    Engine::Window& OpenMain(const std::string& document = "main.html");
    // Evaluates script in the main window (an async function body).
    Engine::Value Eval(const std::string& script);

    struct Call {
        std::string name;
        std::vector<Engine::Value> args;
    };
    std::vector<Call> calls;
    int readyCount = 0;
    std::shared_ptr<Engine::ScriptFunction> keptFunction;
    Engine::ScriptCallHandler extraHandler;
    Engine::Window* main = nullptr;
    std::unique_ptr<VirtualDisplay> display;
};

// The same with openbox running (minimize, maximize, dialogue placement).
class GuiTestWithWindowManager : public GuiTest {
protected:
    void SetUp() override;
};

} // namespace Tarnwick::Testing
