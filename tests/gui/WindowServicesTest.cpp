#include "GuiSession.h"
#include "common/Programs.h"
#include "engine/webkitgtk/NativeHandles.h"

#include <cstdio>
#include <gtk/gtk.h>
#include <utility>

namespace Tarnwick::Testing {
namespace {

using Engine::Value;

class WindowServicesTest : public GuiTestWithWindowManager {
protected:
    GtkWindow* Native() { return GTK_WINDOW(Engine::Backend::NativeWindow(*main)); }
    bool HasState(GdkToplevelState state) {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(Native()));
        return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & state) != 0;
    }
    void Click(const std::string& id) { Eval("document.getElementById('" + id + "').click();"); }
};

TEST_F(WindowServicesTest, MaximizeTogglesAndMinimizeMinimizes) {
    OpenMain();
    Eval("await view.maximize();");
    EXPECT_TRUE(PumpUntil([&] { return gtk_window_is_maximized(Native()); }));
    Click("maximize"); // the window role does the same
    EXPECT_TRUE(PumpUntil([&] { return !gtk_window_is_maximized(Native()); }));
    Click("minimize");
    EXPECT_TRUE(PumpUntil([&] { return HasState(GDK_TOPLEVEL_STATE_MINIMIZED); }));
}

TEST_F(WindowServicesTest, CloseEndsTheMainLoop) {
    OpenMain();
    Eval("document.getElementById('close').click();");
    EXPECT_EQ(Engine::RunMainLoop(), 0);
    EXPECT_FALSE(main->IsOpen());
}

TEST_F(WindowServicesTest, CloseWaitsForTheCallsOfItsWindow) {
    // The page saves (a native call that reads the document) and closes right after; the close
    // must not cut the save's own waits short.
    std::string saved;
    extraHandler = [&](const std::string& name,
                       const std::vector<Value>& args) -> std::optional<Value> {
        if (name != "save" || !args.empty())
            return std::nullopt;
        saved = main->Root()->SelectFirst("#name")->GetValue().ToString();
        return Value::Bool(true);
    };
    OpenMain();
    Eval("view.save(); view.close();");
    EXPECT_EQ(Engine::RunMainLoop(), 0);
    EXPECT_EQ(saved, "Ada");
}

TEST_F(WindowServicesTest, FilesLaunchAndFolders) {
    std::vector<std::string> launched;
    Engine::SetUriLauncher([&](const std::string& uri) {
        launched.push_back(uri);
        return uri.rfind("https:", 0) == 0;
    });
    OpenMain();
    const char* existing = "/etc/hostname";
    EXPECT_EQ(Eval(std::string("return await view.fileExists('") + existing + "');"),
              Value::Bool(g_file_test(existing, G_FILE_TEST_EXISTS)));
    EXPECT_EQ(Eval("return await view.fileExists('/no/such/file/VBoxManage');"),
              Value::Bool(false));
    EXPECT_EQ(Eval("return await view.fileExists('');"), Value::Bool(false));
    EXPECT_EQ(Eval("return await view.launch('https://example.org/help');"), Value::Bool(true));
    EXPECT_EQ(Eval("return await view.launch('Tarnwick.chm');"), Value::Bool(false));
    EXPECT_EQ(launched, (std::vector<std::string>{"https://example.org/help", "Tarnwick.chm"}));
    Engine::SetUriLauncher(nullptr);
}

// The folder chooser is a GTK dialogue of this process: pick a folder in it as a user would.
TEST_F(WindowServicesTest, SelectFolderAnswersWithTheChosenPathOrNothing) {
    OpenMain();
    const auto chooserWindow = []() -> GtkWidget* {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
            g_object_unref(window);
            if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_visible(window))
                return window;
        }
        return nullptr;
    };
    Eval("window.chosen = 'pending'; view.selectFolder('Select the location of VBoxManage', "
         "'/tmp').then((p) => { window.chosen = p; });");
    ASSERT_TRUE(PumpUntil([&] { return chooserWindow() != nullptr; }));
    GtkWidget* chooser = chooserWindow();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Select the location of VBoxManage");
    GFile* usr = g_file_new_for_path("/usr");
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), usr, nullptr);
    g_object_unref(usr);
    PumpUntil([&] {
        GFile* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
        const bool there = current && g_file_peek_path(current) == std::string("/usr");
        if (current)
            g_object_unref(current);
        return there;
    });
    PumpFor(std::chrono::milliseconds(300));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    EXPECT_TRUE(PumpUntil([&] { return Eval("return window.chosen;").ToString() != "pending"; }));
    EXPECT_EQ(Eval("return window.chosen;"), Value::String("/usr"));

    Eval("window.chosen = 'pending'; view.selectFolder('Pick', '/no/such/folder')"
         ".then((p) => { window.chosen = p; });");
    ASSERT_TRUE(PumpUntil([&] { return chooserWindow() != nullptr; }));
    gtk_dialog_response(GTK_DIALOG(chooserWindow()), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(PumpUntil([&] { return Eval("return window.chosen;").ToString() != "pending"; }));
    EXPECT_EQ(Eval("return window.chosen;"), Value::String(""));
}

std::string RunTool(const std::vector<std::string>& args) {
    return RunToEnd(args).output;
}

// The window's position on screen, as the X server sees it (GTK 4 has no position API).
std::pair<int, int> ScreenPosition(const std::string& title) {
    const std::string text =
        RunTool({"xdotool", "search", "--name", "^" + title + "$", "getwindowgeometry"});
    int x = -1, y = -1;
    const auto at = text.find("Position: ");
    if (at != std::string::npos)
        std::sscanf(text.c_str() + at, "Position: %d,%d", &x, &y);
    return {x, y};
}

// A real press on the caption (data-window-role="caption") and a drag move the window with the
// pointer, through the window manager.
TEST_F(WindowServicesTest, DraggingTheCaptionMovesTheWindow) {
    OpenMain();
    const std::pair<int, int> start = ScreenPosition("Engine Test");
    const int x = start.first, y = start.second;
    ASSERT_GE(x, 0) << "window not found";
    Eval("window.pressed = 0; document.getElementById('caption').addEventListener('mousedown', "
         "() => { ++window.pressed; });");
    // The caption bar lies 8 px in (the body's margin) and is 26 px high.
    RunTool({"xdotool", "mousemove", std::to_string(x + 100), std::to_string(y + 15)});
    PumpFor(std::chrono::milliseconds(200));
    RunTool({"xdotool", "mousedown", "1"});
    ASSERT_TRUE(PumpUntil([&] { return Eval("return window.pressed;").ToInt() > 0; }));
    for (const int step : {1, 2, 3}) {
        RunTool({"xdotool", "mousemove", std::to_string(x + 100 + 40 * step),
                 std::to_string(y + 15 + 30 * step)});
        PumpFor(std::chrono::milliseconds(150));
    }
    RunTool({"xdotool", "mouseup", "1"});
    std::pair<int, int> moved;
    EXPECT_TRUE(PumpUntil([&] {
        moved = ScreenPosition("Engine Test");
        return moved != std::make_pair(x, y);
    }));
    // The window follows the pointer (the window manager may round a pixel or two).
    EXPECT_NEAR(moved.first - x, 120, 4);
    EXPECT_NEAR(moved.second - y, 90, 4);
}

} // namespace
} // namespace Tarnwick::Testing

namespace Tarnwick::Testing {
namespace {

// The urgency flag of the window's WM_HINTS, as xprop reads it from the X server.
bool AsksForAttention(const std::string& title) {
    const std::string id = RunTool({"xdotool", "search", "--name", "^" + title + "$"});
    return RunTool({"xprop", "-id", id.substr(0, id.find('\n')), "WM_HINTS"}).find("urgency") !=
           std::string::npos;
}

// Without a session bus there is no desktop notification; the window still asks for attention
// while it is not active, and no longer once it is.
TEST_F(WindowServicesTest, NotifyAsksForAttentionUntilTheWindowIsActive) {
    OpenMain();
    ASSERT_TRUE(PumpUntil([&] { return main->HasFocus(); }));
    main->Notify({"Tarnwick", "seen already", false});
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(AsksForAttention("Engine Test")) << "the window has the focus";

    main->Minimize();
    ASSERT_TRUE(PumpUntil([&] { return !main->HasFocus(); }));
    main->Notify({"Tarnwick", "ended", true});
    EXPECT_TRUE(PumpUntil([&] { return AsksForAttention("Engine Test"); }));

    main->Show();
    EXPECT_TRUE(PumpUntil([&] { return main->HasFocus(); }));
    EXPECT_TRUE(PumpUntil([&] { return !AsksForAttention("Engine Test"); }));
}

} // namespace
} // namespace Tarnwick::Testing
