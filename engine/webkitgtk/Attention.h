#pragma once

#include "engine/Window.h"

#include <gtk/gtk.h>

// How a window reaches a user who is looking elsewhere: a desktop notification (GNotification
// through the one GtkApplication) and the window's request for attention. Engine-internal.
namespace Tarnwick::Engine::Backend {

// Sends `notification` as the application's desktop notification (replacing the one still
// shown); its default action presents `window`. Nothing is sent without a session bus or an
// application id, and nothing is reported: a desktop without notifications simply shows none.
void SendDesktopNotification(GtkWindow* window, const Notification& notification);

// Asks the window manager to draw the user's attention to `window` (the urgency hint on X11;
// other windowing systems offer GTK 4 no such request). Withdrawn when the window is active.
void RequestAttention(GtkWindow* window);

} // namespace Tarnwick::Engine::Backend
