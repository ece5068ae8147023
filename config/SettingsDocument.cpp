#include "config/SettingsDocument.h"

#include "config/XmlPrescan.h"
#include "support/Guarded.h"

namespace Tarnwick::AppConfig {

SettingsDocument::SettingsDocument(const std::string& text)
    : buffer(text.c_str(), text.c_str() + text.size() + 1) {
    // Before the parser runs: its recursion must not meet a file nested too deeply.
    declaration = PrescanXml(text).declaration;
    try {
        document.parse<ParseFlags>(buffer.data());
    } catch (const rapidxml::parse_error& e) {
        const char* what = e.what();
        Raise(what != nullptr && *what != '\0' ? what : "Unknown exception");
    }
}

} // namespace Tarnwick::AppConfig
