// The engine's services for one window's document, on GTK.

#include "engine/webkitgtk/GObjectPtr.h"
#include "engine/webkitgtk/WindowState.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace Tarnwick::Engine::Backend {
namespace {

// The folder chooser answers later; its reply waits on the heap with it.
struct FolderChoice {
    GObjectPtr<GtkFileChooserNative> chooser;
    std::unique_ptr<ScriptReply> reply;
};

void OnFolderChosen(GtkNativeDialog* dialog, int response, gpointer data) {
    const std::unique_ptr<FolderChoice> choice(static_cast<FolderChoice*>(data));
    std::string path;
    if (response == GTK_RESPONSE_ACCEPT) {
        const GObjectPtr<GFile> folder(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
        if (const GCharPtr text{folder ? g_file_get_path(folder.get()) : nullptr})
            path = text.get();
    }
    choice->reply->Resolve(Value::String(path));
}

// The window's toplevel surface and the pointer that pressed on it: what the window manager
// needs to move or resize the window by the pointer.
struct Grip {
    GdkToplevel* toplevel;
    GdkDevice* pointer;
};

std::optional<Grip> PointerGrip(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_TOPLEVEL(surface))
        return std::nullopt;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return std::nullopt;
    return Grip{GDK_TOPLEVEL(surface), pointer};
}

struct EdgeName {
    const char* name;
    GdkSurfaceEdge edge;
};
constexpr EdgeName Edges[] = {
    {"nw", GDK_SURFACE_EDGE_NORTH_WEST}, {"n", GDK_SURFACE_EDGE_NORTH},
    {"ne", GDK_SURFACE_EDGE_NORTH_EAST}, {"w", GDK_SURFACE_EDGE_WEST},
    {"e", GDK_SURFACE_EDGE_EAST},        {"sw", GDK_SURFACE_EDGE_SOUTH_WEST},
    {"s", GDK_SURFACE_EDGE_SOUTH},       {"se", GDK_SURFACE_EDGE_SOUTH_EAST},
};

} // namespace

void WindowState::CloseWithValue(std::optional<std::string> valueJson) {
    closeValueJson = std::move(valueJson);
    RequestClose();
}

void WindowState::MinimizeWindow() {
    gtk_window_minimize(window);
}

void WindowState::ToggleMaximizeWindow() {
    if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
    else
        gtk_window_maximize(window);
}

void WindowState::BeginMove(int x, int y) {
    if (const auto grip = PointerGrip(window))
        gdk_toplevel_begin_move(grip->toplevel, grip->pointer, GDK_BUTTON_PRIMARY, x, y,
                                GDK_CURRENT_TIME);
}

void WindowState::BeginResize(const std::string& edge, int x, int y) {
    const auto named = std::find_if(std::begin(Edges), std::end(Edges),
                                    [&](const EdgeName& e) { return edge == e.name; });
    if (named == std::end(Edges))
        return;
    if (const auto grip = PointerGrip(window))
        gdk_toplevel_begin_resize(grip->toplevel, named->edge, grip->pointer, GDK_BUTTON_PRIMARY, x,
                                  y, GDK_CURRENT_TIME);
}

void WindowState::SelectFolder(const std::string& caption, const std::string& start,
                               std::unique_ptr<ScriptReply> reply) {
    GObjectPtr<GtkFileChooserNative> chooser(gtk_file_chooser_native_new(
        caption.c_str(), window, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel"));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
    if (!start.empty() && g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
        const GObjectPtr<GFile> folder(g_file_new_for_path(start.c_str()));
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser.get()), folder.get(), nullptr);
    }
    GtkNativeDialog* dialogue = GTK_NATIVE_DIALOG(chooser.get());
    // The response handler owns the chooser and the pending reply from here on.
    auto choice =
        std::make_unique<FolderChoice>(FolderChoice{std::move(chooser), std::move(reply)});
    g_signal_connect(dialogue, "response", G_CALLBACK(OnFolderChosen), choice.release());
    gtk_native_dialog_show(dialogue);
}

void WindowState::SetModal(bool modal) {
    if (dialog)
        gtk_window_set_modal(window, modal);
}

bool WindowState::CopyText(const std::string& text) {
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(window)), text.c_str());
    return true;
}

bool WindowState::FileExists(const std::string& path) {
    return g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
}

std::optional<std::string> WindowState::DialogParameters() const {
    return dialog ? dialog->parametersJson : std::nullopt;
}

} // namespace Tarnwick::Engine::Backend
