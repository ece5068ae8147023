#pragma once

#include "config/SettingsXml.h"
#include "support/PathString.h"

#include <optional>
#include <string>

namespace Tarnwick::AppConfig {

// The settings file on disk is a text file with CR LF line ends on every platform; in memory the
// document text has LF line ends.

// The file's text ready for parsing: a leading UTF-8 byte-order mark skipped, every CR LF turned
// into LF. Nothing when the file cannot be opened or read.
std::optional<std::string> LoadSettingsText(const PathString& path);

// The file's bytes for `document` printed with PrintXml, after `declaration` on a line of its
// own when there is one (the file's declaration as written, which is no node of a parsed
// document), with every LF written as CR LF.
std::string PrintSettingsText(const XmlDocument& document, const std::string& declaration = {});

} // namespace Tarnwick::AppConfig
