#pragma once

#include "config/SettingsXml.h"
#include "support/PathString.h"

#include <cstddef>
#include <optional>
#include <string>

namespace Tarnwick::AppConfig {

// The settings file on disk is a text file with CR LF line ends on every platform; in memory the
// document text has LF line ends.

// Far above any real settings file (under 2 KiB), far below what would hurt to hold in memory.
inline constexpr std::size_t SettingsFileSizeLimit = std::size_t{4} * 1024 * 1024;

// The file's text ready for parsing: a leading UTF-8 byte-order mark skipped, every CR LF turned
// into LF. Nothing when there is no file. Whatever else stands at the path and cannot be read as
// the settings file (a folder, a FIFO, a device, a file that cannot be opened or is larger than
// SettingsFileSizeLimit) is raised as a text naming the path and the reason, and left as it is.
std::optional<std::string> LoadSettingsText(const PathString& path);

// `path` as messages show it (in the system's narrow encoding).
std::string PathText(const PathString& path);

// The file's bytes for `document` printed with PrintXml, after `declaration` on a line of its
// own when there is one (the file's declaration as written, which is no node of a parsed
// document), with every LF written as CR LF.
std::string PrintSettingsText(const XmlDocument& document, const std::string& declaration = {});

} // namespace Tarnwick::AppConfig
