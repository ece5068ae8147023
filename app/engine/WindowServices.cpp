/*
 * Routes the engine's own `view.<name>(...)` services to GTK and GLib. Services() builds a
 * name-keyed table once. HandleWindowService looks a name up there, checks the argument count and
 * whether the window is open, then runs the entry with the caller's PendingReply. Services that
 * answer at once resolve that reply. The folder chooser and the dialogue move it away and answer
 * it later. Close, minimize, maximize and beginMove never touch it, so the caller's reply resolves
 * with undefined when it is destroyed.
 */
#include "app/engine/WindowServices.h"

#include "app/engine/Dialog.h"
#include "app/engine/Engine.h"
#include "app/engine/GObjectPtr.h"

#include <functional>
#include <map>

namespace Tarnwick::Engine::Internal {
namespace {

constexpr int defaultDialogWidth = 360;
constexpr int defaultDialogHeight = 360;

// Starts a window move driven by the default pointer, as a press of button 1 at window coordinates
// x, y would. Without a toplevel surface or a pointer it does nothing.
void BeginMove(ViewState& state, int x, int y) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(state.window));
    if (!surface || !GDK_IS_TOPLEVEL(surface))
        return;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(state.window)));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer)
        gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), pointer, GDK_BUTTON_PRIMARY, x, y,
                                GDK_CURRENT_TIME);
}

void ToggleMaximize(GtkWindow* window) {
    if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
    else
        gtk_window_maximize(window);
}

// The folder chooser answers later; its reply waits on the heap with it.
struct FolderChoice {
    GObjectPtr<GtkFileChooserNative> chooser;
    PendingReply reply;
};

void OnFolderChosen(GtkNativeDialog* dialog, int response, gpointer data) {
    // Takes back ownership of the object released in SelectFolder, so the chooser and the reply
    // are freed when this handler returns.
    const std::unique_ptr<FolderChoice> choice(static_cast<FolderChoice*>(data));
    std::string path;
    // A cancelled chooser, or a file with no local path, resolves with "".
    if (response == GTK_RESPONSE_ACCEPT) {
        const GObjectPtr<GFile> folder(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
        if (const GCharPtr text{folder ? g_file_get_path(folder.get()) : nullptr})
            path = text.get();
    }
    choice->reply.Resolve(Value::String(path), nullptr);
}

void SelectFolder(ViewState& state, const std::string& caption, const std::string& start,
                  PendingReply& reply) {
    GObjectPtr<GtkFileChooserNative> chooser(
        gtk_file_chooser_native_new(caption.c_str(), state.window,
                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel"));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
    // Only an existing directory becomes the start folder; an empty or invalid `start` leaves the
    // chooser's default.
    if (!start.empty() && g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
        const GObjectPtr<GFile> folder(g_file_new_for_path(start.c_str()));
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser.get()), folder.get(), nullptr);
    }
    GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(chooser.get());
    // The response handler owns the chooser and the pending reply from here on.
    auto choice =
        std::make_unique<FolderChoice>(FolderChoice{std::move(chooser), std::move(reply)});
    g_signal_connect(dialog, "response", G_CALLBACK(OnFolderChosen), choice.release());
    gtk_native_dialog_show(dialog);
}

// Only a string passes through as JSON text; a number or any other type gives no JSON at all.
std::optional<std::string> JsonArgument(const Value& value) {
    if (value.GetType() == Value::Type::String)
        return value.ToString();
    return std::nullopt;
}

using Service = std::function<void(ViewState&, const std::vector<Value>&, PendingReply&)>;
// minArguments and maxArguments are inclusive bounds that HandleWindowService checks before run is
// called.
struct ServiceEntry {
    std::size_t minArguments;
    std::size_t maxArguments;
    Service run;
};

const std::map<std::string, ServiceEntry>& Services() {
    static const std::map<std::string, ServiceEntry> services{
        {"close",
         {0, 1,
          [](ViewState& state, const std::vector<Value>& args, PendingReply&) {
              // Stores the close value before the close request, so it is in place for the opener
              // when the window actually goes.
              state.closeValueJson = args.empty() ? std::nullopt : JsonArgument(args[0]);
              state.RequestClose();
          }}},
        {"minimize",
         {0, 0,
          [](ViewState& state, const std::vector<Value>&, PendingReply&) {
              gtk_window_minimize(state.window);
          }}},
        {"maximize",
         {0, 0,
          [](ViewState& state, const std::vector<Value>&, PendingReply&) {
              ToggleMaximize(state.window);
          }}},
        {"beginMove",
         {2, 2,
          [](ViewState& state, const std::vector<Value>& args, PendingReply&) {
              BeginMove(state, args[0].ToInt(), args[1].ToInt());
          }}},
        {"selectFolder",
         {2, 2,
          [](ViewState& state, const std::vector<Value>& args, PendingReply& reply) {
              SelectFolder(state, args[0].ToString(), args[1].ToString(), reply);
          }}},
        {"launch",
         {1, 1,
          [](ViewState&, const std::vector<Value>& args, PendingReply& reply) {
              reply.Resolve(Value::Bool(LaunchUri(args[0].ToString())), nullptr);
          }}},
        {"fileExists",
         {1, 1,
          [](ViewState&, const std::vector<Value>& args, PendingReply& reply) {
              const std::string path = args[0].ToString();
              // An empty path answers false without asking the filesystem.
              reply.Resolve(
                  Value::Bool(!path.empty() && g_file_test(path.c_str(), G_FILE_TEST_EXISTS)),
                  nullptr);
          }}},
        {"dialog",
         {2, 4,
          [](ViewState& state, const std::vector<Value>& args, PendingReply& reply) {
              // A custom size needs all four arguments with both sizes positive. For (url, params,
              // 500, 0) sized is false, and the dialogue opens at 360x360.
              const bool sized = args.size() == 4 && args[2].ToInt() > 0 && args[3].ToInt() > 0;
              OpenDialog(state, args[0].ToString(), JsonArgument(args[1]),
                         sized ? args[2].ToInt() : defaultDialogWidth,
                         sized ? args[3].ToInt() : defaultDialogHeight, std::move(reply));
          }}},
        {"dialogParameters",
         {0, 0,
          [](ViewState& state, const std::vector<Value>&, PendingReply& reply) {
              // Outside a dialogue this passes no JSON.
              reply.ResolveJson(state.dialog ? state.dialog->parametersJson : std::nullopt);
          }}},
    };
    return services;
}

} // namespace

bool HandleWindowService(ViewState& state, const std::string& name,
                         const std::vector<Value>& arguments, PendingReply& reply) {
    const auto found = Services().find(name);
    if (found == Services().end())
        return false;
    const ServiceEntry& service = found->second;
    // The table allows 2 to 4 arguments for dialog, but exactly 3 is refused here: a width with no
    // height rejects as a missing method.
    if (arguments.size() < service.minArguments || arguments.size() > service.maxArguments ||
        (name == "dialog" && arguments.size() == 3))
        reply.RejectAsMissing();
    else if (!state.IsOpen())
        reply.Reject("The window has closed.");
    else
        service.run(state, arguments, reply);
    return true;
}

} // namespace Tarnwick::Engine::Internal
