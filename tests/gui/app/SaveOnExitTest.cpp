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

#include <gtest/gtest.h>

namespace Tarnwick::Testing {
namespace {

enum class ClosePath { WindowManager, DocumentCloseButton, Program };

struct Case {
    ClosePath path;
    bool saveOnExit;
};

std::string SettingsPath() {
    PathString folder;
    GetAppDataPath(folder, true, false);
    return folder + "Tarnwick.config";
}

std::string CaseText(const Case& c) {
    const char* paths[] = {"WindowManager", "DocumentCloseButton", "Program"};
    return std::string(paths[static_cast<int>(c.path)]) + (c.saveOnExit ? "On" : "Off");
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << CaseText(c);
}

class SaveOnExit : public ::testing::TestWithParam<Case> {};

TEST_P(SaveOnExit, EveryWayOfClosingSavesAsTheSwitchSays) {
    const Case c = GetParam();
    AppConfig::AppConfig before;
    before.SetAppVersion();
    before.SetConfigVersion();
    before.SetNumSnaps(10);
    before.SetSnapsInterval(300);
    before.SetSnapsTimeout(60);
    ASSERT_TRUE(AppConfig::WriteNewAppConfig(&before));
    const std::string original = ReadFileBytes(SettingsPath());

    const int exitCode = RunApp(
        "form.html",
        [&] {
            ASSERT_EQ(Eval("return await view.tisPopulateFormValues();"),
                      Engine::Value::Bool(true));
            Eval(std::string(
                     "document.querySelector('#num_snaps > input').value = '42';"
                     "document.querySelector('#is_save_on_exit .toggle_switch').checked = ") +
                 (c.saveOnExit ? "true;" : "false;"));
            switch (c.path) {
            case ClosePath::WindowManager:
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
        EXPECT_EQ(ReadFileBytes(SettingsPath()), original);
        return;
    }
    const std::unique_ptr<AppConfig::AppConfig> saved = AppConfig::ReadAppConfig();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->GetIsSaveOnExit());
    EXPECT_EQ(saved->GetNumSnaps(), 42);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
    return CaseText(param.param);
}

INSTANTIATE_TEST_SUITE_P(ClosePaths, SaveOnExit,
                         ::testing::Values(Case{ClosePath::WindowManager, true},
                                           Case{ClosePath::WindowManager, false},
                                           Case{ClosePath::DocumentCloseButton, true},
                                           Case{ClosePath::DocumentCloseButton, false},
                                           Case{ClosePath::Program, true},
                                           Case{ClosePath::Program, false}),
                         CaseName);

} // namespace
} // namespace Tarnwick::Testing
