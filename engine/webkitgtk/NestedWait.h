#pragma once

#include "engine/webkitgtk/GObjectPtr.h"

#include <functional>
#include <jsc/jsc.h>
#include <string>
#include <webkit/webkit.h>

namespace Tarnwick::Engine::Backend {

// Runs the main context until `done` holds. Everything else keeps running meanwhile (script
// calls, timers, executor requests). Throws std::runtime_error as soon as the engine has stopped,
// so no wait outlives the main loop.
void WaitUntil(const std::function<bool()>& done);

// Runs `body` as an async function in the page of `view` with `arguments` (an a{sv} GVariant,
// floating or null) and waits for its result; a returned promise is awaited. Throws
// std::runtime_error with the script's error text, or when the engine stops.
GObjectPtr<JSCValue> CallScript(WebKitWebView* view, const std::string& body, GVariant* arguments);

// The same without waiting; the result is dropped.
void PostScript(WebKitWebView* view, const std::string& body, GVariant* arguments);

} // namespace Tarnwick::Engine::Backend
