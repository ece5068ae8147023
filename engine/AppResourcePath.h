#pragma once

#include <optional>
#include <string>
#include <string_view>

// Which item of the resource bundle a this://app/ URI names, and the type it is served as; every
// backend answers this://app/ with these. Engine-internal; nothing above the layer includes it.
namespace Tarnwick::Engine::Backend {

// Where the bundle is served; documents of the app never leave it.
inline constexpr std::string_view ServedRoot = "this://app/";

inline bool IsServedUri(std::string_view uri) {
    return uri.substr(0, ServedRoot.size()) == ServedRoot;
}

// The resource path for a requested URI, or nothing when the URI may not be served (another
// host, dot segments, empty segments, backslashes, a NUL or a malformed escape):
// "this://app///x.css" and "this://app/x.css" both give <prefix>x.css. Query and fragment are
// dropped; escapes are decoded.
std::optional<std::string> ResourcePathFor(const std::string& uri, const std::string& prefix);

// The content type served for an item, by its extension.
const char* ContentTypeFor(const std::string& path);

} // namespace Tarnwick::Engine::Backend
