// Tarnwick's own start-up path (engine start, AppMain, the real main document from the
// compiled-in bundle), measured from the moment the driver started this process until the form
// is filled (the settings read, the folder checked and the machine list answered by VBoxManage,
// the stand-in the driver installed), and until a frame has been painted after that.
#include "MeasureWhenLoaded.h"
#include "app/AppMain.h"
#include "app/ApplicationId.h"
#include "app/MainWindow.h"
#include "engine/Engine.h"
#include "engine/Window.h"
#include "engine/webkitgtk/NativeHandles.h"

#include <cstdio>
#include <glib.h>

namespace {

bool documentLoaded = false;

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED)
        documentLoaded = true;
}

// Asks the page only once its document has loaded: a script call into a web process that is
// still starting or parsing would queue behind that work and slow down what it measures.
// Returns the main window's view once the form is filled.
WebKitWebView* FilledFormView() {
    Tarnwick::App::MainWindow* mainWindow = Tarnwick::App::MainWindow::Current();
    if (mainWindow == nullptr)
        return nullptr;
    WebKitWebView* view = Tarnwick::Engine::Backend::NativeView(mainWindow->GetWindow());
    static const gulong watching =
        g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
    if (!documentLoaded || watching == 0)
        return nullptr;
    try {
        const bool filled =
            mainWindow->GetWindow()
                .Evaluate("const row = document.querySelector('#vm_name [role=option]');"
                          "return !!document.body && !document.body.hasAttribute('aria-busy')"
                          " && !!row && row.dataset.value !== '0';")
                .ToInt() == 1;
        return filled ? view : nullptr;
    } catch (...) {
        return nullptr; // no document yet
    }
}

} // namespace

int main() {
    if (const auto problem = Tarnwick::Engine::Start("/app/", Tarnwick::App::ApplicationId)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    Tarnwick::Bench::MeasureWhen(&FilledFormView, [] {
        if (Tarnwick::App::MainWindow* mainWindow = Tarnwick::App::MainWindow::Current())
            mainWindow->GetWindow().Close();
    });
    return Tarnwick::App::AppMain();
}
