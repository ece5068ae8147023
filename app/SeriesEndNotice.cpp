#include "app/SeriesEndNotice.h"

#include "app/AppState.h"
#include "app/MainForm.h"
#include "config/AppConfig.h"
#include "config/SettingDefaults.h"

namespace Tarnwick::App {
namespace {
std::shared_ptr<NotifyingWindow> installed;
} // namespace

void SetNotifyingWindow(std::shared_ptr<NotifyingWindow> window) {
    installed = std::move(window);
}

bool NotifySeriesEnd(const Engine::Value& body, const Engine::Value& isFailure) {
    // The switch as the user left it, saved or not, as the takes read theirs; without the form,
    // the settings, and settings that could not be read count as the defaults.
    const bool wanted = MainForm::SwitchState(MainForm::NotifySeriesEndSwitch)
                            .value_or(CurrentAppConfig ? CurrentAppConfig->GetIsNotifySeriesEnd()
                                                       : AppConfig::DefaultIsNotifySeriesEnd);
    if (!wanted)
        return false;
    const std::shared_ptr<NotifyingWindow> window = installed;
    if (!window || window->HasFocus())
        return false;
    window->Notify({"Tarnwick", body.ToString(), isFailure.ToInt() != 0});
    return true;
}

} // namespace Tarnwick::App
