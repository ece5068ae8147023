#include "app/AboutWindow.h"

#include "app/AppState.h"
#include "app/MainDocument.h"
#include "support/Guarded.h"
#include "support/Version.h"

namespace Tarnwick::Version {

bool PopulateAboutWindow() {
    return Guarded(24, "Tarnwick::Version::PopulateAboutWindow", false, [] {
        // The panel needs nothing from the settings, only that they were read.
        if (!CurrentAppConfig)
            Raise("Could not retrieve app config data.");
        const Engine::Element root = MainDocumentRoot();
        // Lines are written one after another: a missing one leaves the earlier ones filled.
        FindInDom(root, "#inf_full_version", "inf_full_version")
            .SetValue(Engine::Value::String(std::string("Version ") + CurrentAppVersionText));
        FindInDom(root, "#inf_release_date", "inf_release_date")
            .SetValue(Engine::Value::String(std::string("Released on ") + ReleaseDateText));
        FindInDom(root, "#inf_copyright", "inf_copyright")
            .SetInnerHtml("Copyright &copy; " + std::to_string(RightsYear) + " " + MakerName);
        return true;
    });
}

} // namespace Tarnwick::Version
