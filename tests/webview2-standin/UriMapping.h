#pragma once

#include <string>
#include <vector>

namespace Tarnwick::WebView2Standin {

// Chromium cannot navigate to a custom scheme, so each scheme the app registered with the
// environment (this://) is given secure origins of their own in Chromium
// (this://app/x is https://this-app.invalid/x), and URIs are translated both ways at the boundary:
// the app only ever sees its own scheme, Chromium only https. ".invalid" never resolves (RFC 2606).
class UriMapping {
public:
    explicit UriMapping(std::vector<std::string> customSchemes);

    // The URI Chromium loads for `appUri`; other URIs unchanged.
    std::string ToChromium(const std::string& appUri) const;
    // The app's URI for what Chromium reports; other URIs unchanged.
    std::string ToApp(const std::string& chromiumUri) const;
    // Whether Chromium's `uri` stands for a registered custom scheme.
    bool IsMapped(const std::string& chromiumUri) const;
    // Fetch.enable's URL patterns for the mapped origins.
    std::vector<std::string> ChromiumPatterns() const;

private:
    std::vector<std::string> schemes;
};

// Whether `uri` (the app's form) matches a WebView2 resource filter such as "this://app/*":
// '*' matches any run of characters, everything else itself.
bool MatchesFilter(const std::string& filter, const std::string& uri);

} // namespace Tarnwick::WebView2Standin
