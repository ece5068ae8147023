#include "GuiSession.h"
#include "common/Programs.h"
#include "engine/GuiThreadExecutor.h"
#include "engine/webkitgtk/NativeHandles.h"

#include <atomic>
#include <gtk/gtk.h>
#include <stdexcept>
#include <thread>

namespace Tarnwick::Testing {
namespace {

using Engine::Value;

class DialogTest : public GuiTestWithWindowManager {
protected:
    // Opens the dialogue from the main document (not awaited) and waits until it has recorded
    // its parameters through the app's handler.
    Engine::Window& OpenDialogFromScript(const std::string& paramsJs) {
        Eval("window.dialogOutcome = 'pending'; openDialog(" + paramsJs +
             ").then((v) => { window.dialogOutcome = JSON.stringify(v) ?? 'undefined'; });");
        EXPECT_TRUE(PumpUntil([&] { return !calls.empty(); }));
        Engine::Window* dialog = main->OpenDialog();
        if (!dialog)
            throw std::runtime_error("no dialogue open");
        return *dialog;
    }
    std::string Outcome() { return Eval("return window.dialogOutcome;").ToString(); }
};

TEST_F(DialogTest, ParametersGoInAndTheCloseValueComesBack) {
    OpenMain();
    Engine::Window& dialog = OpenDialogFromScript("{tag: 'snap', n: 3, list: [1, 'two']}");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args.at(1), Value::String("snap"));
    EXPECT_EQ(dialog.Evaluate("return document.getElementById('params').textContent;"),
              Value::String("{\"tag\":\"snap\",\"n\":3,\"list\":[1,\"two\"]}"));

    GtkWindow* window = GTK_WINDOW(Engine::Backend::NativeWindow(dialog));
    EXPECT_TRUE(gtk_window_get_modal(window));
    EXPECT_FALSE(gtk_window_get_decorated(window));
    EXPECT_EQ(gtk_window_get_transient_for(window),
              GTK_WINDOW(Engine::Backend::NativeWindow(*main)));
    SaveScreenshot("dialog-over-main-window");

    EXPECT_EQ(Outcome(), "pending");
    dialog.Evaluate("closeWith({Result: true, ErrorId: 0, ErrorMessage: ''});");
    EXPECT_TRUE(PumpUntil([&] { return Outcome() != "pending"; }));
    EXPECT_EQ(Outcome(), "{\"Result\":true,\"ErrorId\":0,\"ErrorMessage\":\"\"}");
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_EQ(main->OpenDialog(), nullptr);
}

TEST_F(DialogTest, ClosingOtherwiseResolvesWithUndefined) {
    OpenMain();
    Engine::Window& dialog = OpenDialogFromScript("undefined");
    EXPECT_EQ(calls[0].args.at(1), Value::String("no params"));
    dialog.Close();
    EXPECT_TRUE(PumpUntil([&] { return Outcome() != "pending"; }));
    EXPECT_EQ(Outcome(), "undefined");
}

// The window manager's close (or the keyboard's) closes a dialogue as its own close does, unless
// its document prevents it (a dialogue that must not be left while its work runs); the
// document's own close always works.
TEST_F(DialogTest, AWindowManagerCloseIsIgnoredOnlyWhilePrevented) {
    // Once the window manager lists the dialogue under its document's title.
    const auto closeByWindowManager = [&] {
        EXPECT_TRUE(PumpUntil([] {
            return RunToEnd({"wmctrl", "-l"}).output.find(" Dialog\n") != std::string::npos;
        }));
        EXPECT_EQ(RunToEnd({"wmctrl", "-c", "Dialog"}).exitCode, 0);
    };
    OpenMain();
    Engine::Window& free = OpenDialogFromScript("{tag: 'free'}");
    closeByWindowManager();
    EXPECT_TRUE(PumpUntil([&] { return Outcome() != "pending"; }));
    EXPECT_EQ(Outcome(), "undefined");
    EXPECT_FALSE(free.IsOpen());

    calls.clear();
    Engine::Window& held = OpenDialogFromScript("{tag: 'held'}");
    held.Evaluate("await view.preventClose(true);");
    closeByWindowManager();
    PumpFor(std::chrono::milliseconds(1000));
    EXPECT_TRUE(held.IsOpen());
    EXPECT_EQ(Outcome(), "pending");
    held.Evaluate("closeWith('done');");
    EXPECT_TRUE(PumpUntil([&] { return Outcome() != "pending"; }));
    EXPECT_EQ(Outcome(), "\"done\"");
}

// A document that asks before closing gets the user's close as an event (the deepest open
// dialogue that asks, else the window itself) and decides; without a handler that cancels it the
// window closes.
TEST_F(DialogTest, AskingDocumentsDecideOnAWindowManagerClose) {
    const auto closeMain = [&] {
        EXPECT_EQ(RunToEnd({"wmctrl", "-c", "Engine Test"}).exitCode, 0);
        PumpFor(std::chrono::milliseconds(700));
    };
    const std::string listen = "window.asked = 0; addEventListener('tarnwick-closerequest', (e) => "
                               "{ window.asked += 1; e.preventDefault(); });";
    OpenMain();
    EXPECT_TRUE(PumpUntil([] {
        return RunToEnd({"wmctrl", "-l"}).output.find(" Engine Test\n") != std::string::npos;
    }));
    Eval(listen + "await view.askBeforeClose(true);");
    closeMain();
    EXPECT_TRUE(main->IsOpen());
    EXPECT_EQ(Eval("return window.asked;"), Value::Int(1));

    Engine::Window& dialog = OpenDialogFromScript("{tag: 'asking'}");
    dialog.Evaluate(listen + "await view.askBeforeClose(true); await view.setModal(false);");
    closeMain();
    EXPECT_TRUE(main->IsOpen());
    EXPECT_EQ(dialog.Evaluate("return window.asked;"), Value::Int(1));
    EXPECT_EQ(Eval("return window.asked;"), Value::Int(1)) << "the dialogue answers for its opener";

    dialog.Evaluate("closeWith('done');");
    EXPECT_TRUE(PumpUntil([&] { return Outcome() != "pending"; }));
    Eval("await view.askBeforeClose(false);");
    closeMain();
    EXPECT_FALSE(main->IsOpen());
}

TEST_F(DialogTest, OnlyDocumentsOfTheAppOpen) {
    OpenMain();
    const std::string message =
        Eval("try { await view.dialog('file:///etc/passwd', {}); return 'opened'; } "
             "catch (e) { return e.message; }")
            .ToString();
    EXPECT_NE(message.find("only documents of this://app/"), std::string::npos) << message;
    EXPECT_EQ(main->OpenDialog(), nullptr);
}

TEST_F(DialogTest, ExecutorRequestsRunWhileADialogueIsOpen) {
    const auto installation = GuiThreadExecutor::Install();
    OpenMain();
    Engine::Window& dialog = OpenDialogFromScript("{tag: 'busy'}");
    std::atomic<bool> workerDone{false};
    Value seen;
    std::thread worker([&] {
        GuiThreadExecutor::Execute([&] {
            seen = dialog.Evaluate("return document.getElementById('params').textContent;");
            main->Root()->SelectFirst("#status")->SetInnerHtml("served");
        });
        workerDone = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return workerDone.load(); }));
    worker.join();
    EXPECT_TRUE(dialog.IsOpen());
    EXPECT_EQ(seen, Value::String("{\"tag\":\"busy\"}"));
    EXPECT_EQ(main->Root()->SelectFirst("#status")->GetText(), "served");
    GuiThreadExecutor::Uninstall(installation);
}

// The error reporter's path: native code waits (nested) for a script function that opens a
// dialogue and returns only when it closes. The main window closes meanwhile: the wait gives up,
// the main loop ends, and the run ends cleanly.
TEST_F(DialogTest, QuittingWithADialogueOpenAndANestedWaitPending) {
    OpenMain();
    struct Scenario {
        GuiTest* test;
        Engine::Window* main;
        std::string waitOutcome = "still waiting";
    } scenario{this, main};
    g_timeout_add(
        10,
        [](gpointer data) -> gboolean {
            auto& s = *static_cast<Scenario*>(data);
            try {
                s.main->CallFunction("openDialog", {Value::String("ignored")});
                s.waitOutcome = "returned";
            } catch (const std::runtime_error& e) {
                s.waitOutcome = std::string("gave up: ") + e.what();
            }
            return G_SOURCE_REMOVE;
        },
        &scenario);
    g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            auto& s = *static_cast<Scenario*>(data);
            Engine::Window* dialog = s.main->OpenDialog();
            if (!dialog || !dialog->IsOpen())
                return G_SOURCE_CONTINUE;
            s.main->Close(); // as the window manager's close does
            return G_SOURCE_REMOVE;
        },
        &scenario);
    EXPECT_EQ(Engine::RunMainLoop(), 0);
    EXPECT_EQ(scenario.waitOutcome.rfind("gave up: ", 0), 0u) << scenario.waitOutcome;
    EXPECT_FALSE(main->IsOpen());
}

} // namespace
} // namespace Tarnwick::Testing
