#pragma once

#include <string>
#include <string_view>

namespace Tarnwick::Cli {

// `text` as a JSON string, quotes included. Bytes that are not UTF-8 (a machine name VirtualBox
// wrote in another encoding) become U+FFFD, so the document stays valid JSON.
std::string JsonString(std::string_view text);

} // namespace Tarnwick::Cli
