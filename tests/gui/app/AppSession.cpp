#include "AppSession.h"

#include "GuiSession.h"
#include "app/AppMain.h"
#include "app/MainWindow.h"
#include "engine/Engine.h"
#include "engine/Window.h"

#include <chrono>
#include <cstdlib>
#include <glib.h>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace Tarnwick::Testing {

int RunApp(const std::string& document, const std::function<void()>& scenario,
           bool withWindowManager, const char* documents, const std::string& watcher) {
    static std::unique_ptr<VirtualDisplay> display;
    display = std::make_unique<VirtualDisplay>(withWindowManager);
    display->MakeCurrent();
    if (const auto problem = Engine::Start(documents))
        throw std::runtime_error(*problem);

    struct Pending {
        std::function<void()> scenario;
        std::string watcher;
    };
    // The idle source owns the scenario until it has run.
    auto pending = std::make_unique<Pending>(Pending{scenario, watcher});
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            const std::unique_ptr<Pending> owned(static_cast<Pending*>(data));
            try {
                if (!owned->watcher.empty()) {
                    if (WaitFor("location.href.startsWith('this://app/')"))
                        Eval(owned->watcher);
                    else
                        ADD_FAILURE() << "the document was never committed";
                }
                if (!WaitFor("document.readyState === 'complete'"))
                    ADD_FAILURE() << "the document never loaded";
                owned->scenario();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "scenario threw: " << e.what();
                CloseMainWindow();
            } catch (const std::string& s) {
                ADD_FAILURE() << "scenario threw: " << s;
                CloseMainWindow();
            }
            return G_SOURCE_REMOVE;
        },
        pending.release(), nullptr);
    return App::AppMain("this://app/" + document);
}

Engine::Value Eval(const std::string& script) {
    App::MainWindow* mainWindow = App::MainWindow::Current();
    if (mainWindow == nullptr)
        throw std::runtime_error("no main window");
    return mainWindow->GetWindow().Evaluate(script);
}

bool WaitFor(const std::string& condition, std::chrono::milliseconds limit) {
    return PumpUntil(
        [&] {
            try {
                return Eval("return Boolean(" + condition + ");").ToInt() == 1;
            } catch (const std::exception&) {
                return false; // no document yet
            }
        },
        limit);
}

void CloseMainWindow() {
    if (App::MainWindow* mainWindow = App::MainWindow::Current())
        mainWindow->GetWindow().Close();
}

} // namespace Tarnwick::Testing
