// However the main window is closed, the settings are saved when "Save on Exit" is on, and the
// file is left byte for byte as it was when it is off.

#include "AppSession.h"
#include "common/ErrorLog.h"
#include "common/Programs.h"
#include "common/TempFolder.h"
#include "config/AppConfig.h"
#include "config/SettingsReader.h"
#include "config/SettingsWriter.h"
#include "support/AppDataPath.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace Tarnwick::Testing {
namespace {

// The ways the test closes the main window: a window-manager request through wmctrl, the
// document's view.close(), or CloseMainWindow from the test.
enum class ClosePath { WindowManager, DocumentCloseButton, Program };

struct CloseCase {
    ClosePath path;
    bool saveOnExit;
};

// The settings file the app reads and writes; the tests compare its bytes across a run, and one
// puts a folder there.
std::string SettingsPath() {
    PathString folder;
    GetAppDataPath(folder, true, false);
    return folder + "Tarnwick.config";
}

std::string CaseText(const CloseCase& c) {
    // Indexed by the enum's value, so this order must follow ClosePath's declaration; for example
    // {DocumentCloseButton, false} gives "DocumentCloseButtonOff".
    const char* paths[] = {"WindowManager", "DocumentCloseButton", "Program"};
    return std::string(paths[static_cast<int>(c.path)]) + (c.saveOnExit ? "On" : "Off");
}

void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << CaseText(c);
}

class SaveOnExit : public ::testing::TestWithParam<CloseCase> {};

TEST_P(SaveOnExit, EveryWayOfClosingSavesAsTheSwitchSays) {
    const CloseCase c = GetParam();
    AppConfig::AppConfig before;
    before.SetAppVersion();
    before.SetConfigVersion();
    // Ten snapshots in the file, so the 42 typed in later shows only if the form was saved.
    before.SetNumSnaps(10);
    before.SetSnapsInterval(300);
    before.SetSnapsTimeout(60);
    ASSERT_TRUE(AppConfig::WriteNewAppConfig(&before));
    // Taken after the write, so the Off cases compare against exactly the bytes written here.
    const std::string original = ReadFileBytes(SettingsPath());

    const int exitCode = RunApp(
        "form.html",
        [&] {
            // The form must be filled from the settings before it is edited: a window closed
            // before then saves nothing, as a test below checks.
            ASSERT_EQ(Eval("return await view.tisPopulateFormValues();"),
                      Engine::Value::Bool(true));
            // The switch on the page, not the file, decides whether closing saves.
            Eval(std::string(
                     "document.querySelector('#num_snaps > input').value = '42';"
                     "document.querySelector('#is_save_on_exit .toggle_switch').checked = ") +
                 (c.saveOnExit ? "true;" : "false;"));
            switch (c.path) {
            case ClosePath::WindowManager:
                // wmctrl closes the window by its title, which needs the window manager that the
                // last argument to RunApp asks for.
                EXPECT_EQ(RunToEnd({"wmctrl", "-c", "Tarnwick"}).exitCode, 0);
                break;
            case ClosePath::DocumentCloseButton:
                Eval("view.close();");
                break;
            case ClosePath::Program:
                CloseMainWindow();
                break;
            }
        },
        /*withWindowManager=*/true);

    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(LoggedErrors().empty());
    if (!c.saveOnExit) {
        // Byte for byte, so even a rewrite with identical values fails this case.
        EXPECT_EQ(ReadFileBytes(SettingsPath()), original);
        return;
    }
    // Read back through the app's own reader: both the switch and the edited count must have been
    // saved.
    const std::unique_ptr<AppConfig::AppConfig> saved = AppConfig::ReadAppConfig();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->GetIsSaveOnExit());
    EXPECT_EQ(saved->GetNumSnaps(), 42);
}

// A hand-written file whose texts are not UTF-8: the form shows them changed (U+FFFD), but a
// text the user did not edit is saved as the bytes it was.
TEST(SaveOnExitTexts, AnUneditedTextKeepsItsBytesAnEditedOneTakesTheEdit) {
    AppConfig::AppConfig before;
    before.SetAppVersion();
    before.SetConfigVersion();
    before.SetNumSnaps(10);
    before.SetSnapsInterval(300);
    before.SetSnapsTimeout(60);
    before.SetIsSaveOnExit(true);
    // Only the path is edited below, so the prefix and machine name must come back as these exact
    // bytes.
    before.SetSnapsPrefix("\xFF\xFE\xC3\x28");
    before.SetVmName("vm \xE9");
    before.SetVboxPath("/opt/\xFF");
    ASSERT_TRUE(AppConfig::WriteNewAppConfig(&before));

    EXPECT_EQ(RunApp("form.html",
                     [&] {
                         ASSERT_EQ(Eval("return await view.tisPopulateFormValues();"),
                                   Engine::Value::Bool(true));
                         Eval("document.querySelector('#num_snaps > input').value = '42';"
                              "document.querySelector('#vbox_path > input').value = '/opt/new';");
                         CloseMainWindow();
                     }),
              0);
    EXPECT_TRUE(LoggedErrors().empty());
    const std::unique_ptr<AppConfig::AppConfig> saved = AppConfig::ReadAppConfig();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->GetNumSnaps(), 42);
    // Unedited texts keep their written bytes rather than what the form showed; the edited path
    // takes the new value.
    EXPECT_EQ(saved->GetSnapsPrefix(), "\xFF\xFE\xC3\x28");
    EXPECT_EQ(saved->GetVmName(), "vm \xE9");
    EXPECT_EQ(saved->GetVboxPath(), "/opt/new");
}

// Closed before the form was filled: the page's own values were never the user's.
TEST(SaveOnExitTexts, AWindowClosedBeforeItsFormWasFilledSavesNothing) {
    AppConfig::AppConfig before;
    before.SetAppVersion();
    before.SetConfigVersion();
    before.SetNumSnaps(7);
    before.SetSnapsInterval(300);
    before.SetSnapsTimeout(60);
    before.SetIsSaveOnExit(true);
    before.SetVmName("X");
    ASSERT_TRUE(AppConfig::WriteNewAppConfig(&before));
    const std::string original = ReadFileBytes(SettingsPath());
    EXPECT_EQ(RunApp("form.html",
                     [&] {
                         // Only the switch is set and the form is never populated, so the file
                         // must stay as written.
                         Eval("document.querySelector('#is_save_on_exit .toggle_switch').checked "
                              "= true;");
                         CloseMainWindow();
                     }),
              0);
    EXPECT_TRUE(LoggedErrors().empty());
    EXPECT_EQ(ReadFileBytes(SettingsPath()), original);
}

// A settings file that cannot be read is shown to the user once, with its path and the reason,
// and never saved over.
TEST(UnreadableSettings, AreShownOnceAndTheFileIsLeftAsItIs) {
    // A folder where the settings file should be makes reading it fail.
    std::filesystem::create_directories(SettingsPath()); // a folder in the file's place
    std::string shown;
    EXPECT_EQ(RunApp("form.html",
                     [&] {
                         // Both the About window and the form try to read the settings and fail; a
                         // second report of the failure would show below.
                         EXPECT_EQ(Eval("return await view.tisPopulateAboutWindow();"),
                                   Engine::Value::Bool(false));
                         EXPECT_EQ(Eval("return await view.tisPopulateFormValues();"),
                                   Engine::Value::Bool(false));
                         Eval("document.querySelector('#is_save_on_exit .toggle_switch').checked "
                              "= true;");
                         shown = Eval("return JSON.stringify(shownErrors);").ToString();
                         CloseMainWindow();
                     }),
              0);
    // Position 2 is just after the opening "[[", so the first shown error must begin with these
    // two fields.
    EXPECT_EQ(shown.find("\"2.0.0.0\",25,"), 2u) << shown;
    // "],[" appears only between two entries, so its absence means one error was shown.
    EXPECT_EQ(shown.find("],["), std::string::npos) << "shown more than once: " << shown;
    EXPECT_NE(shown.find("it is a folder, not a file"), std::string::npos) << shown;
    // Quotes are escaped twice: once for C++ and once because the message sits inside JSON.
    EXPECT_NE(shown.find("The settings file \\\"" + SettingsPath() + "\\\" could not be read"),
              std::string::npos)
        << shown;
    // Still a folder: the close with the switch on wrote nothing over it.
    EXPECT_TRUE(std::filesystem::is_directory(SettingsPath()));
}

// Names each instance by its case, for example WindowManagerOn; the six names differ, as
// GoogleTest requires.
std::string CaseName(const ::testing::TestParamInfo<CloseCase>& param) {
    return CaseText(param.param);
}

INSTANTIATE_TEST_SUITE_P(ClosePaths, SaveOnExit,
                         ::testing::Values(CloseCase{ClosePath::WindowManager, true},
                                           CloseCase{ClosePath::WindowManager, false},
                                           CloseCase{ClosePath::DocumentCloseButton, true},
                                           CloseCase{ClosePath::DocumentCloseButton, false},
                                           CloseCase{ClosePath::Program, true},
                                           CloseCase{ClosePath::Program, false}),
                         CaseName);

} // namespace
} // namespace Tarnwick::Testing
