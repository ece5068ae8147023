#pragma once

#include <optional>
#include <string>
#include <webkit/webkit.h>

namespace Tarnwick::Engine::Backend {

// Serves this://app/<path> from the registered resource bundle and nothing else.
void RegisterSchemeHandler(WebKitWebContext* context);

// The resource path for a requested URI, or nothing when the URI may not be served (another
// host, dot segments, a NUL): "this://app//x.css" and "this://app/x.css" both give
// <prefix>x.css. Exposed for tests.
std::optional<std::string> ResourcePathFor(const std::string& uri, const std::string& prefix);

// The content type served for an item, by its extension.
const char* ContentTypeFor(const std::string& path);

} // namespace Tarnwick::Engine::Backend
