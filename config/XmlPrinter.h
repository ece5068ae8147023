#pragma once

#include "config/SettingsXml.h"

#include <string>

namespace Tarnwick::AppConfig {

// The document in RapidXML's indented layout (its print with no flags: one tab per depth, each
// node on its own lines, an element whose only content is text on one line), except that
// nothing is added inside an element that holds text beside other nodes: such mixed content is
// printed as it stands, so that parsing the result gives every text back unchanged. Text that
// is only white space is written as character references, as the parser would drop it as
// layout otherwise, and two texts in a row (a comment stood between them) are kept apart by an
// empty comment. Consecutive CDATA sections (a value holding "]]>") stand together on one line,
// so that no white space comes between them for other XML readers. Line ends are LF; the
// document ends with an empty line.
std::string PrintXml(const XmlNode& document);

} // namespace Tarnwick::AppConfig
