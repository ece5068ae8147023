#pragma once

#include <string>

// The script a backend injects at document start into every window's top frame: the `view`
// object, the document's tables of element handles and function ids, the value encoding and the
// window-role attributes. Native code reaches it as the global __tarnwickBridge.
namespace Tarnwick::Engine {

// The bridge over the backend's message channel: `postMessage` is a script expression for a
// function that sends one message object to native code and returns a promise of the reply text.
std::string BridgeScriptSource(const std::string& postMessage);

} // namespace Tarnwick::Engine
