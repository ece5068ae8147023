// The notification at a series' end: what the main document sends for each way a series ends,
// and when the native side holds it back, seen through a test double of the window.

#include "app/SeriesEndNotice.h"

#include "AppSession.h"
#include "GuiSession.h"
#include "app/AppState.h"
#include "app/MainWindow.h"
#include "common/ErrorLog.h"
#include "common/Standin.h"
#include "common/TempFolder.h"
#include "config/AppConfig.h"
#include "config/SettingsWriter.h"
#include "engine/Window.h"
#include "support/ErrorReporter.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace Tarnwick::Testing {
namespace {

using Engine::Value;

class RecordingWindow : public App::NotifyingWindow {
public:
    bool focused = false;
    std::vector<Engine::Notification> sent;

    bool HasFocus() override { return focused; }
    void Notify(const Engine::Notification& notification) override { sent.push_back(notification); }
};

void WriteSettings(const std::string& vboxPath, const std::string& vm) {
    AppConfig::AppConfig config;
    config.SetAppVersion();
    config.SetConfigVersion();
    config.SetVboxPath(vboxPath);
    config.SetVmName(vm);
    config.SetSnapsPrefix("Snapshot_");
    config.SetNumSnaps(1);
    config.SetSnapsInterval(1);
    config.SetSnapsTimeout(60);
    config.SetIsFirstSnapImmediate(false); // the first snapshot is not delayed
    config.SetIsNotifySeriesEnd(true);
    ASSERT_TRUE(AppConfig::WriteNewAppConfig(&config));
}

// Presses "Take Snapshots" once the form can start a series, and waits for the dialogue that
// ends it.
void RunSeriesUntil(const std::string& endDialogue) {
    ASSERT_TRUE(WaitFor("!document.querySelector('#btn_take_snaps').disabled"));
    Eval("document.querySelector('#btn_take_snaps').click();");
    const std::string shown =
        "document.querySelector('" + endDialogue + "').classList.contains('shown')";
    ASSERT_TRUE(PumpUntil([&] { return Eval("return " + shown + ";").ToInt() == 1; },
                          std::chrono::seconds(30)));
    Eval("document.querySelector('" + endDialogue + " .md_ok').click();");
}

TEST(SeriesEndNotice, EachEndOfASeriesSaysWhatItsDialogueSays) {
    TempFolder vbox;
    Standin standin(vbox.Path());
    standin.CreateVm("Alpha");
    WriteSettings(standin.Folder(), "Alpha");
    const auto window = std::make_shared<RecordingWindow>();
    // Each error shown, with the number of notifications sent by then.
    std::vector<std::pair<std::int32_t, std::size_t>> errorsShown;
    RunApp(
        "main.html",
        [&] {
            App::SetNotifyingWindow(window);
            // Errors are recorded rather than shown: the error window would wait for its reader.
            SetErrorPresenter([&](const std::string&, std::int32_t id, const std::string&) {
                errorsShown.push_back({id, window->sent.size()});
            });
            RunSeriesUntil("#md_snapshots_completed");
            standin.Set("take.exit_code", "1");
            RunSeriesUntil("#md_snapshots_stopped");
            standin.Set("take.exit_code", "");
            standin.Fill("Alpha", 248, "Old_");
            RunSeriesUntil("#md_snapshot_limit");
            CloseMainWindow();
        },
        false, ApplicationDocuments);

    struct Expected {
        const char* body;
        bool urgent;
    } expected[] = {
        {"Snapshots Sequence Completed – Alpha\nAll snapshots have been completed.\n1 snapshot of "
         "\"Alpha\" was taken at intervals of 1 seconds.",
         false},
        {"Snapshots Sequence Stopped – Alpha\nTaking snapshots was stopped by the error shown.\n0 "
         "out of 1 snapshots of \"Alpha\" were taken at intervals of 1 seconds.",
         true},
        {"Too Many Nested Snapshots – Alpha\nThis machine holds 250 nested snapshots, and "
         "VirtualBox allows no more.\nA series of 1 snapshots cannot finish. Switch on \"Keep Only "
         "the Newest\" in Settings, or delete older snapshots, to let a longer series run.",
         true},
    };
    // The failure was announced before its error was shown.
    EXPECT_EQ(errorsShown, (std::vector<std::pair<std::int32_t, std::size_t>>{{56, 2}}));
    ASSERT_EQ(window->sent.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(window->sent[i].title, "Tarnwick");
        EXPECT_EQ(window->sent[i].body, expected[i].body);
        EXPECT_EQ(window->sent[i].urgent, expected[i].urgent) << expected[i].body;
    }
}

TEST(SeriesEndNotice, SentOnlyWhenTheWindowIsNotFocusedAndTheSettingIsOn) {
    const auto window = std::make_shared<RecordingWindow>();
    RunApp("form.html", [&] {
        App::SetNotifyingWindow(window);
        struct Case {
            bool focused;
            bool settingOn;
            bool sent;
        } cases[] = {
            {false, true, true}, {true, true, false}, {false, false, false}, {true, false, false}};
        for (const Case& c : cases) {
            window->focused = c.focused;
            window->sent.clear();
            // The switch decides, saved or not: the settings say the opposite.
            ASSERT_TRUE(App::CurrentAppConfig);
            App::CurrentAppConfig->SetIsNotifySeriesEnd(!c.settingOn);
            Eval(std::string("document.querySelector('#is_notify_series_end .toggle_switch')"
                             ".checked = ") +
                 (c.settingOn ? "true;" : "false;"));
            EXPECT_EQ(Eval("return await view.tisNotifySeriesEnd('Ended – <b>Box</b>', true);"),
                      Value::Bool(c.sent))
                << "focused " << c.focused << ", setting " << c.settingOn;
            ASSERT_EQ(window->sent.size(), c.sent ? 1u : 0u);
            if (c.sent) {
                EXPECT_EQ(window->sent[0].body, "Ended – <b>Box</b>");
                EXPECT_TRUE(window->sent[0].urgent);
            }
        }
        // Without the switch, the settings decide; settings that could not be read count as the
        // defaults: on.
        Eval("document.querySelector('#is_notify_series_end').remove();");
        window->focused = false;
        window->sent.clear();
        App::CurrentAppConfig->SetIsNotifySeriesEnd(false);
        EXPECT_EQ(Eval("return await view.tisNotifySeriesEnd('x', false);"), Value::Bool(false));
        App::CurrentAppConfig.reset();
        EXPECT_EQ(Eval("return await view.tisNotifySeriesEnd('x', false);"), Value::Bool(true));
        ASSERT_EQ(window->sent.size(), 1u);
        EXPECT_FALSE(window->sent[0].urgent);
        CloseMainWindow();
    });
}

} // namespace
} // namespace Tarnwick::Testing
