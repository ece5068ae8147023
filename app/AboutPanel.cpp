#include "app/AboutPanel.h"

#include "app/AppState.h"
#include "app/MainForm.h"
#include "app/SettingsAtStart.h"
#include "engine/Engine.h"
#include "support/Guarded.h"
#include "support/Version.h"

namespace Tarnwick::App {

bool PopulateAboutWindow() {
    return Guarded(Operation::PopulateAboutWindow, false, [] {
        // The panel needs nothing from the settings, only that they were read. When they were
        // not, the reason is shown once, here or wherever it is met first.
        if (!CurrentAppConfig) {
            ShowSettingsFailureOnce();
            return false;
        }
        const Engine::Element root = MainForm::Root();
        // Lines are written one after another: a missing one leaves the earlier ones filled.
        MainForm::Find(root, MainForm::FullVersionLine)
            .SetValue(Engine::Value::String(std::string("Version ") + CurrentAppVersionText));
        MainForm::Find(root, MainForm::ReleaseDateLine)
            .SetValue(Engine::Value::String(std::string("Released on ") + ReleaseDateText));
        MainForm::Find(root, MainForm::CopyrightLine)
            .SetInnerHtml("Copyright &copy; " + std::to_string(RightsYear) + " " + MakerName);
        // Shown where the engine's own credit asks for it (the Windows one names the runtime).
        MainForm::Find(root, MainForm::EngineVersionLine)
            .SetValue(Engine::Value::String(Engine::EngineDescription()));
        return true;
    });
}

} // namespace Tarnwick::App
