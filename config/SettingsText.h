#pragma once

#include "config/SettingsXml.h"
#include "support/Guarded.h"
#include "support/PathString.h"

#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::AppConfig {

// The settings file on disk is a text file with CR LF line ends on every platform; in memory the
// document text has LF line ends.

// The file's text ready for parsing: a leading UTF-8 byte-order mark skipped, every CR LF turned
// into LF. Nothing when the file cannot be opened or read.
std::optional<std::string> LoadSettingsText(const PathString& path);

// The document as RapidXML prints it with no flags (one tab per depth, a line end after every
// node and after the document), with every LF written as CR LF.
std::string PrintSettingsText(const XmlDocument& document);

// A writable copy of `text` with one zero byte added, for parsing in place.
std::vector<char> MakeParseBuffer(const std::string& text);

// Parses `buffer` in place (it must outlive `document`). A parse failure is raised as a thrown
// string holding the parser's own message.
template <int Flags> void ParseSettingsBuffer(XmlDocument& document, std::vector<char>& buffer) {
    try {
        document.parse<Flags>(buffer.data());
    } catch (const rapidxml::parse_error& e) {
        const char* what = e.what();
        Raise(what != nullptr && *what != '\0' ? what : "Unknown exception");
    }
}

} // namespace Tarnwick::AppConfig
