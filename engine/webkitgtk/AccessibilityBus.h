#pragma once

namespace Tarnwick::Engine::Backend {

// Before GTK starts: with no session bus to find (and no accessibility bus named directly) there
// is no accessibility bus either, so GTK and the web process are told not to look for one instead
// of each printing a warning at every start. A reachable bus, or a choice the user made in the
// environment, leaves everything as it is.
void SkipAccessibilityWithoutSessionBus();

} // namespace Tarnwick::Engine::Backend
