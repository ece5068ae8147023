/*
 * Translates URIs between each registered custom scheme and the https origin Chromium loads for
 * it, and matches the app's URIs against resource filters. The constructor lowercases the schemes
 * once. ToChromium and ToApp then try the schemes in order, and each returns its input unchanged
 * when no scheme fits. IsMapped relies on that: a Chromium URI is mapped exactly when ToApp
 * changes it. ChromiumPatterns gives the wildcard form of every mapped origin.
 */
#include "UriMapping.h"

#include <algorithm>
#include <cctype>

namespace Tarnwick::WebView2Standin {
namespace {

// Lowercases byte by byte through unsigned char, since std::tolower on a negative char is
// undefined.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Where a scheme's URIs live in Chromium: this://app/x is https://this-app.invalid/x, the
// authority kept in the host so that each URI has one counterpart and back.
std::string HostPrefix(const std::string& scheme) {
    return "https://" + scheme + "-";
}

// Only the text side is lowercased, so the prefix must already be lowercase. That holds because
// the constructor lowercases the schemes and the literal parts are lowercase.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

} // namespace

UriMapping::UriMapping(std::vector<std::string> customSchemes) {
    for (std::string& scheme : customSchemes)
        schemes.push_back(Lower(std::move(scheme)));
}

std::string UriMapping::ToChromium(const std::string& appUri) const {
    for (const std::string& scheme : schemes) {
        const std::string prefix = scheme + "://";
        if (!StartsWith(appUri, prefix))
            continue;
        const std::size_t pathStart = appUri.find('/', prefix.size());
        const std::string authority = appUri.substr(prefix.size(), pathStart - prefix.size());
        return HostPrefix(scheme) + authority + ".invalid" +
               (pathStart == std::string::npos ? "/" : appUri.substr(pathStart));
    }
    return appUri;
}

std::string UriMapping::ToApp(const std::string& chromiumUri) const {
    for (const std::string& scheme : schemes) {
        const std::string prefix = HostPrefix(scheme);
        if (!StartsWith(chromiumUri, prefix))
            continue;
        const std::size_t pathStart = chromiumUri.find('/', prefix.size());
        const std::string host = chromiumUri.substr(prefix.size(), pathStart - prefix.size());
        const std::string suffix = ".invalid";
        if (host.size() <= suffix.size() ||
            Lower(host.substr(host.size() - suffix.size())) != suffix)
            continue;
        return scheme + "://" + host.substr(0, host.size() - suffix.size()) +
               (pathStart == std::string::npos ? "/" : chromiumUri.substr(pathStart));
    }
    return chromiumUri;
}

bool UriMapping::IsMapped(const std::string& chromiumUri) const {
    return ToApp(chromiumUri) != chromiumUri;
}

std::vector<std::string> UriMapping::ChromiumPatterns() const {
    std::vector<std::string> patterns;
    for (const std::string& scheme : schemes)
        patterns.push_back(HostPrefix(scheme) + "*.invalid/*");
    return patterns;
}

bool MatchesFilter(const std::string& filter, const std::string& uri) {
    // Iterative wildcard match: the last '*' seen may absorb more characters on a mismatch.
    std::size_t f = 0, u = 0, star = std::string::npos, mark = 0;
    while (u < uri.size()) {
        if (f < filter.size() && filter[f] == '*') {
            star = f++;
            mark = u;
        } else if (f < filter.size() && std::tolower(static_cast<unsigned char>(filter[f])) ==
                                            std::tolower(static_cast<unsigned char>(uri[u]))) {
            ++f;
            ++u;
        } else if (star != std::string::npos) {
            f = star + 1;
            u = ++mark;
        } else {
            return false;
        }
    }
    while (f < filter.size() && filter[f] == '*')
        ++f;
    return f == filter.size();
}

} // namespace Tarnwick::WebView2Standin
