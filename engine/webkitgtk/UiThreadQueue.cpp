// The UI thread's queue on GLib: the default main context, which every loop of the thread
// (the main loop, nested waits, GTK's dialogues) iterates.

#include "engine/UiThreadHooks.h"

#include <glib.h>
#include <memory>

namespace Tarnwick::Engine::Backend {

void OpenUiThreadQueue() {
    // The default main context needs no preparing.
}

void RunOnUiThreadLater(std::function<void()> work) {
    // An idle source, not g_main_context_invoke: that would run it on the calling thread whenever
    // the UI thread is not holding the context (before the loop, in the drain).
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        std::make_unique<std::function<void()>>(std::move(work)).release(),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

} // namespace Tarnwick::Engine::Backend
