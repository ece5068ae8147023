// The reference: a bare WebKitGTK window of the same size showing the same documents from the
// same compiled-in bundle through a minimal "this" scheme handler.
#include "MeasureWhenLoaded.h"

#include <gtk/gtk.h>
#include <string>
#include <webkit/webkit.h>

namespace {

void Serve(WebKitURISchemeRequest* request, gpointer) {
    const std::string path =
        "/app/" + std::string(webkit_uri_scheme_request_get_path(request)).substr(1);
    GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    // A path the bundle lacks fails the request with a not-found error.
    if (bytes == nullptr) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The type is chosen from the file suffix; anything other than .css, .js or .svg is sent as
    // HTML.
    const char* type = g_str_has_suffix(path.c_str(), ".css")   ? "text/css"
                       : g_str_has_suffix(path.c_str(), ".js")  ? "text/javascript"
                       : g_str_has_suffix(path.c_str(), ".svg") ? "image/svg+xml"
                                                                : "text/html";
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                     type);
    // Releases this function's own references once the request has been finished.
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

} // namespace

int main() {
    // Without a display, GTK cannot start, and the process exits with 1.
    if (!gtk_init_check())
        return 1;
    // Registers the scheme on the default context before any view exists, so the first load can
    // use it.
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "this", Serve, nullptr,
                                           nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    // 490x470 undecorated matches the app's main window, so the two start-ups compare like for
    // like.
    gtk_window_set_default_size(GTK_WINDOW(window), 490, 470);
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    // Connected before the load begins so that the load-finished event is not missed; the callback
    // ends the main loop.
    Tarnwick::Bench::MeasureWhenLoaded(WEBKIT_WEB_VIEW(view), [loop] { g_main_loop_quit(loop); });
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "this://app/main.html");
    gtk_window_present(GTK_WINDOW(window));
    g_main_loop_run(loop);
    gtk_window_destroy(GTK_WINDOW(window));
    g_main_loop_unref(loop);
    return 0;
}
