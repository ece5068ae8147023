#pragma once

#include <optional>
#include <string>

namespace Tarnwick::WebView2Standin {

// The version of the Chromium behind `webSocketUrl` ("156.0.8078.149"), read from its DevTools
// HTTP endpoint (/json/version) on the same port; nothing when it does not answer.
std::optional<std::string> ReadBrowserVersion(const std::string& webSocketUrl);

} // namespace Tarnwick::WebView2Standin
