#pragma once

#include <string>
#include <webkit/webkit.h>

// What the engine's parts share after Start: the one web context, the shared view settings and
// the served bundle. Engine-internal; nothing above the layer includes it.
namespace Tarnwick::Engine::Backend {

WebKitWebContext* WebContext();
WebKitSettings* ViewSettings();
const std::string& BundlePrefix();
// The reverse-DNS id Start was given ("" when none).
const std::string& ApplicationId();
// True on the thread that called Start.
bool OnUiThread();

} // namespace Tarnwick::Engine::Backend
