#pragma once

#include "config/SettingsXml.h"

#include <string>
#include <vector>

namespace Tarnwick::AppConfig {

// The settings file's text parsed the one way that reading and updating share, so that a file
// the reader takes can always be updated. The declaration, comments, processing instructions
// and a document type are skipped; references in text and attribute values are decoded.
class SettingsDocument {
public:
    static constexpr int ParseFlags = 0;

    // Parses `text` (as LoadSettingsText gives it). A file that does not parse, or that XML
    // does not allow (see PrescanXml), is raised as a thrown string holding the reason.
    explicit SettingsDocument(const std::string& text);
    SettingsDocument(const SettingsDocument&) = delete;
    SettingsDocument& operator=(const SettingsDocument&) = delete;

    XmlDocument& Document() { return document; }
    // The file's XML declaration as written when it is the one declaration and comes before
    // the root; empty otherwise. It is no node of the document.
    const std::string& Declaration() const { return declaration; }

private:
    std::vector<char> buffer; // parsed in place; outlives the document
    XmlDocument document;
    std::string declaration;
};

} // namespace Tarnwick::AppConfig
