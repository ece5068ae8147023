#include "app/MainWindow.h"

#include "app/AboutPanel.h"
#include "app/ErrorAlert.h"
#include "app/FormBinding.h"
#include "app/NativeAsync.h"
#include "app/SeriesEndNotice.h"
#include "app/WindowSeries.h"
#include "engine/Window.h"

#include <atomic>
#include <string_view>

namespace Tarnwick::App {
namespace {

using Engine::Value;
using Arguments = std::vector<Value>;

// Workers look for the window from their own threads.
std::atomic<MainWindow*> current{nullptr};

struct ScriptFunctionEntry {
    std::string_view name;
    std::size_t argumentCount;
    Value (*call)(const Arguments& args);
};

constexpr ScriptFunctionEntry FunctionTable[] = {
    {"tisErrorAlert", 2, [](const Arguments& a) { return Value::Bool(ErrorAlert(a[0], a[1])); }},
    {"tisPopulateFormValues", 0,
     [](const Arguments&) { return Value::Bool(PopulateFormValues()); }},
    {"tisSaveFormValues", 1, [](const Arguments& a) { return Value::Bool(SaveFormValues(a[0])); }},
    {"tisPopulateAboutWindow", 0,
     [](const Arguments&) { return Value::Bool(PopulateAboutWindow()); }},
    {"tisCallNativeAsync", 5,
     [](const Arguments& a) { return CallNativeFunction(a[0], a[1], a[2], a[3], a[4]); }},
    {"tisNotifySeriesEnd", 2,
     [](const Arguments& a) { return Value::Bool(NotifySeriesEnd(a[0], a[1])); }},
    {"tisSeriesEnded", 0,
     [](const Arguments&) {
         ReleaseSeriesMachineLock();
         return Value::Bool(true);
     }},
};

} // namespace

MainWindow::MainWindow() : window(Engine::Window::CreateMain(&MainWindow::HandleScriptCall)) {
    // However the window is closed (its close button, the keyboard, the window manager), the
    // settings are saved as "Save on Exit" asks, once, while the form can still be read.
    window.SetClosingHandler([] { SaveFormValues(Engine::Value::Int(1)); });
    current = this;
}

MainWindow::~MainWindow() {
    current = nullptr;
}

MainWindow* MainWindow::Current() {
    return current;
}

std::optional<Value> MainWindow::HandleScriptCall(const std::string& name, const Arguments& args) {
    for (const ScriptFunctionEntry& entry : FunctionTable) {
        if (entry.name == name)
            return args.size() == entry.argumentCount ? std::optional<Value>(entry.call(args))
                                                      : std::nullopt;
    }
    return std::nullopt;
}

} // namespace Tarnwick::App
