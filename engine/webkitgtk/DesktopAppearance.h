#pragma once

namespace Tarnwick::Engine::Backend {

// Makes GTK (and so WebKit's `prefers-color-scheme` and GTK's own dialogues) follow the desktop's
// light or dark preference, now and whenever it changes. Call once, after GTK is initialised.
void FollowDesktopAppearance();

} // namespace Tarnwick::Engine::Backend
