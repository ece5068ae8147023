#pragma once

#include <string>
#include <vector>

namespace Tarnwick {

// Replaces every occurrence of `find` in `target`, left to right; the inserted text is never
// searched again, so a replacement that contains `find` cannot loop. Always true.
bool ReplaceAllSubstrings(std::string& target, const std::string& find,
                          const std::string& replacement);

// Splits `text` into lines at line feeds. A carriage return before a line feed stays at the end
// of its line; empty lines between line feeds are kept; nothing is added for the empty rest
// after a final line feed. Always true.
bool SplitStrings(std::vector<std::string>& lines, const std::string& text);

// Narrow text (the system's narrow encoding: UTF-8 here) to wide text. Bytes that are not
// valid UTF-8 become U+FFFD; the result ends at the first NUL, as the C string it came from.
std::wstring NarrowToWide(const std::string& text);

} // namespace Tarnwick
