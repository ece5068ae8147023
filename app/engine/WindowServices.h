#pragma once

#include "app/engine/ViewState.h"

#include <string>
#include <vector>

namespace Tarnwick::Engine::Internal {

// Answers the engine's own services on `view` (close, minimize, maximize, beginMove,
// selectFolder, launch, fileExists, dialog, dialogParameters); returns false for any other name.
// A service called with a wrong argument count rejects as a missing method.
bool HandleWindowService(ViewState& state, const std::string& name,
                         const std::vector<Value>& arguments, PendingReply& reply);

} // namespace Tarnwick::Engine::Internal
