// Tarnwick's own start-up path (engine start, AppMain, the main document from the compiled-in
// bundle), measured from the moment the driver started this process to the document's load.
#include "MeasureWhenLoaded.h"
#include "app/AppMain.h"
#include "app/MainWindow.h"
#include "engine/Engine.h"
#include "engine/Window.h"
#include "engine/webkitgtk/NativeHandles.h"

#include <cstdio>
#include <glib.h>
#include <webkit/webkit.h>

int main() {
    if (const auto problem = Tarnwick::Engine::Start("/app/")) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    // Runs first in the main loop, before the document can have finished loading.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer) -> gboolean {
            Tarnwick::Engine::Window& window = Tarnwick::App::MainWindow::Current()->GetWindow();
            Tarnwick::Bench::MeasureWhenLoaded(Tarnwick::Engine::Backend::NativeView(window),
                                               [&window] { window.Close(); });
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
    return Tarnwick::App::AppMain();
}
