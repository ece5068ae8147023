#pragma once

#include <windows.h>

namespace Tarnwick::Engine::Backend {

// Whether the desktop asks applications for the dark look (Windows' app mode, which WebView2
// hands to the documents as prefers-color-scheme). Light where nothing is set.
bool DesktopPrefersDark();

// What a window shows before its document has drawn: the documents' own window colour in the
// desktop's look, so that no white frame flashes at start or at each dialogue in the dark look.
COLORREF WindowBackground();

} // namespace Tarnwick::Engine::Backend
