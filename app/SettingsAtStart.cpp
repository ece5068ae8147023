#include "app/SettingsAtStart.h"

#include "app/AppState.h"
#include "config/AppConfig.h"
#include "config/SettingsReader.h"
#include "support/ErrorReporter.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Tarnwick::App {
namespace {

struct Failure {
    std::int32_t errorId = 0;
    std::string message;
};
// UI thread only.
std::optional<Failure> unshownFailure;

} // namespace

void ReadSettingsAtStart() {
    // The reader reports innermost first; the last report is the whole story's headline.
    SetErrorPresenter([](const std::string&, std::int32_t errorId, const std::string& message) {
        unshownFailure = Failure{errorId, message};
    });
    CurrentAppConfig = AppConfig::ReadAppConfig();
    SetErrorPresenter(nullptr);
    if (CurrentAppConfig)
        unshownFailure.reset();
}

void ShowSettingsFailureOnce() {
    if (!unshownFailure)
        return;
    const Failure failure = *std::move(unshownFailure);
    unshownFailure.reset();
    ReportError(failure.errorId,
                failure.message + "\n\nThe settings file \"" + AppConfig::SettingsFilePathText() +
                    "\" could not be read, so the form does not show your settings and nothing "
                    "is saved over the file: repair or remove it, then start Tarnwick again.");
}

} // namespace Tarnwick::App
