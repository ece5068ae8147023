#pragma once

#include "engine/AppResourcePath.h"

#include <webkit/webkit.h>

namespace Tarnwick::Engine::Backend {

// Serves this://app/<path> from the registered resource bundle and nothing else
// (ResourcePathFor and ContentTypeFor of AppResourcePath.h, included for the tests).
void RegisterSchemeHandler(WebKitWebContext* context);

} // namespace Tarnwick::Engine::Backend
