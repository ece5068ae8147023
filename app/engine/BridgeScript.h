#pragma once

// The script injected at document start into every window's top frame: the `view` object, the
// document's tables of element handles and function ids, the value encoding and the window-role
// attributes. Native code reaches it as the global __tarnwickBridge.
namespace Tarnwick::Engine::Internal {

inline constexpr const char* BridgeMessageHandler = "tarnwick";
const char* BridgeScriptSource();

} // namespace Tarnwick::Engine::Internal
